#include "app/app_main.h"

#include "platform/clients/paths_client.h"

#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace qv {
namespace {

void showEmptyPage(QWidget *rootView)
{
    auto *layout = new QVBoxLayout(rootView);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget(rootView);
    page->setObjectName(QStringLiteral("emptyPage"));
    page->setAutoFillBackground(true);
    layout->addWidget(page);
}

// Start-up failures are shown in the window rather than leaving it blank.
void showStartFailure(QWidget *rootView, const QString &why)
{
    auto *layout = new QVBoxLayout(rootView);
    auto *label = new QLabel(QStringLiteral("The application could not start.\n\n") + why, rootView);
    label->setObjectName(QStringLiteral("startFailure"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

} // namespace

QCoro::Task<void> appMain(BinaryMessenger &messenger, QWidget *rootView)
{
    QPointer<QWidget> root(rootView);
    QString temporaryDirectory;
    try {
        temporaryDirectory = co_await PathsClient(messenger).temporaryDirectory();
    } catch (const std::exception &e) {
        qInfo().noquote() << "start-up failed:" << e.what();
        if (root)
            showStartFailure(root, QString::fromUtf8(e.what()));
        co_return;
    }
    // Output files an earlier run staged; the folder usually does not exist. A failure here is
    // only printed.
    QDir staging(temporaryDirectory + QStringLiteral("/data"));
    if (!staging.exists())
        qInfo().noquote() << "nothing to clear:" << staging.path() << "does not exist";
    else if (!staging.removeRecursively())
        qInfo().noquote() << "could not delete" << staging.path();
    if (root)
        showEmptyPage(root);
}

} // namespace qv
