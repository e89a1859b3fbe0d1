#pragma once

#include <QMainWindow>

namespace qv {

// A window built from an interface file. `awakeFromNib` runs once, after the file's contents
// are in place; the base version does nothing, as subclasses call it last.
class NibWindow : public QMainWindow {
public:
    using QMainWindow::QMainWindow;

    virtual void awakeFromNib() { }
};

} // namespace qv
