#pragma once

#include <functional>

namespace qv::dev {

// Turns the event loop for `ms` milliseconds, or until `until` holds, delivering deferred deletions
// too, so that a scene's layouts, timers and replaced widgets have settled before it is grabbed.
void pumpEvents(int ms, const std::function<bool()> &until = {});

} // namespace qv::dev
