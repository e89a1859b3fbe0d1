/*
 * Builds the main window in a fixed order: the generated form fills it first, then awakeFromNib
 * puts the controller's view inside and registers the plug-ins with the controller's registry.
 */
#include "host/main_window.h"

#include "host/register_generated_plugins.h"
#include "ui_main_window.h"

#include "platform/host/view_controller.h"

namespace qv {

MainWindow::MainWindow(QWidget *parent, Qt::WindowFlags flags) : NibWindow(parent, flags) { }

std::unique_ptr<MainWindow> MainWindow::loadFromInterfaceFile()
{
    auto window = std::make_unique<MainWindow>();
    Ui::MainWindow ui;
    ui.setupUi(window.get());
    window->awakeFromNib();
    return window;
}

void MainWindow::awakeFromNib()
{
    auto *controller = new ViewController(this);
    // Read before the view goes in and set again after, so that the view cannot alter the form's
    // geometry.
    const QRect frame = geometry();
    setCentralWidget(controller->view());
    setGeometry(frame);
    setMinimumSize(800, 600);
    RegisterGeneratedPlugins(controller->registry());
    m_viewController = controller;
    NibWindow::awakeFromNib();
}

} // namespace qv
