#pragma once

#include "host/nib_window.h"

#include "platform/host/view_controller.h"

#include <QPointer>

#include <memory>

namespace qv {

// The main window: it hosts the App's view, keeps the size and place its interface file gives
// it, is never smaller than 800 by 600 and registers the platform plug-ins.
class MainWindow : public NibWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Builds the window from its interface file (main_window.ui) and wakes it.
    static std::unique_ptr<MainWindow> loadFromInterfaceFile();

    void awakeFromNib() override;

    ViewController *viewController() const { return m_viewController; }

private:
    QPointer<ViewController> m_viewController;
};

} // namespace qv
