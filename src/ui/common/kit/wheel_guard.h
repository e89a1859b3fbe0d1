#pragma once

class QWidget;

namespace qv {

// Scrolling never changes a value: a drop-down, slider or spin box takes the mouse wheel only while
// it has the keyboard focus; otherwise the wheel goes on to what holds it, so the page scrolls.
// Such a control no longer takes the focus from the wheel either. One filter on the application,
// installed by the first call; later calls do nothing. Scroll bars keep the wheel.
void installWheelGuard();

// Whether the wheel may change `control`'s value now (it is no guarded kind, or it has the focus).
bool wheelMayChange(const QWidget *control);

} // namespace qv
