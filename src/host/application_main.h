#pragma once

namespace qv {

// Starts the application: the event loop, the delegate and the main window loaded from its
// interface file; returns when the application quits.
int applicationMain(int &argc, char **argv);

} // namespace qv
