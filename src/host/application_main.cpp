#include "host/application_main.h"

#include "host/app_delegate.h"
#include "host/main_window.h"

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
    window->show();
    return QApplication::exec();
}

} // namespace qv
