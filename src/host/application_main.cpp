#include "host/application_main.h"

#include "host/app_delegate.h"
#include "host/main_window.h"
#include "platform/host/view_controller.h"

#include <QApplication>

#include <memory>

namespace qv {

int applicationMain(int &argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral(QV_APP_NAME));
    QApplication::setApplicationVersion(QStringLiteral(QV_APP_VERSION));
    AppDelegate delegate;
    delegate.attach(application);
    std::unique_ptr<MainWindow> window = MainWindow::loadFromInterfaceFile();
    // The first argument left after Qt took its own options (a share link) is where the App starts.
    // The App's entry runs once the event loop turns, so it reads this.
    window->viewController()->engine()->setStartLocation(QApplication::arguments().value(1));
    window->show();
    return QApplication::exec();
}

} // namespace qv
