#pragma once

#include <QWidget>

#include <memory>

namespace qv {

class Route;

// Closes the progress overlay it was made for, and only that one: opening something above the
// overlay never makes it close the wrong route. The overlay also closes when the last copy of the
// handle goes, so an operation that fails (throws) past its caller never leaves it on screen.
class ProgressHandle {
public:
    ProgressHandle() = default;
    void close() const;
    void operator()() const { close(); }
    bool isOpen() const;

private:
    friend ProgressHandle showProgressDialog(QWidget *context);
    struct Closer;
    std::shared_ptr<Closer> m_closer;
};

// Shows a modal spinner that a click outside cannot dismiss. When `context` is no longer mounted
// nothing is shown and the handle does nothing.
ProgressHandle showProgressDialog(QWidget *context);

} // namespace qv
