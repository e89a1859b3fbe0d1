#include "host/application_main.h"

#include "host/app_delegate.h"
#include "host/main_window.h"
#include "host/single_instance.h"
#include "host/start_location_relay.h"
#include "platform/host/view_controller.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>

#include <chrono>
#include <memory>

namespace qv {
namespace {

// How long a later start waits for the running copy to take its location (that copy may itself be
// starting).
constexpr std::chrono::milliseconds kHandOverPatience(15000);

// Another copy holds the profile and does not answer: this one must not run beside it, since the
// two would overwrite each other's settings and pipelines. Said in a window, as a start from the
// desktop has nowhere else to say it.
int refuseBesideSilentCopy(const QString &directory)
{
    const QString text =
        QStringLiteral("Quorvellan is already open with the settings in %1, but that window does not "
                       "answer. Close it, or end it if it no longer reacts, and start Quorvellan again.")
            .arg(QDir::toNativeSeparators(directory));
    qWarning().noquote() << text;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quorvellan"), text, QMessageBox::Close);
    QObject::connect(&box, &QMessageBox::finished, qApp, &QCoreApplication::quit);
    box.show();
    QApplication::exec();
    return 1;
}

} // namespace

int applicationMain(int &argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral(QV_APP_NAME));
    QApplication::setApplicationVersion(QStringLiteral(QV_APP_VERSION));
    // The first argument left after Qt took its own options (a share link) is where the App starts.
    const QString location = QApplication::arguments().value(1);

    // One copy per profile: a later start goes to the running copy before anything of the App runs,
    // so it neither writes the settings nor clears the staging folder of a run under way.
    SingleInstance instance(SingleInstance::defaultDirectory());
    switch (instance.claim(location, kHandOverPatience)) {
    case SingleInstance::Claim::handedOver:
        qInfo().noquote() << "Quorvellan is already open on this profile; this start went to its window.";
        return 0;
    case SingleInstance::Claim::noAnswer: return refuseBesideSilentCopy(SingleInstance::defaultDirectory());
    case SingleInstance::Claim::unguarded:
        qWarning().noquote() << "Started without the check for another copy on this profile:" << instance.failure();
        break;
    case SingleInstance::Claim::first:
        if (!instance.failure().isEmpty())
            qWarning().noquote() << "Started, but" << instance.failure();
        break;
    }

    AppDelegate delegate;
    delegate.attach(application);
    std::unique_ptr<MainWindow> window = MainWindow::loadFromInterfaceFile();
    // The App's entry runs once the event loop turns, so it reads this.
    window->viewController()->engine()->setStartLocation(location);
    StartLocationRelay relay(window->viewController()->messenger(), window.get());
    QObject::connect(&instance, &SingleInstance::locationReceived, &relay, &StartLocationRelay::relay);
    window->show();
    return QApplication::exec();
}

} // namespace qv
