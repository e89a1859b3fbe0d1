#pragma once

#include <functional>

namespace qv {

// The share of one stage's work that is done, shown by the run dialog. `fraction` runs from 0 to 1
// (values above 1 show as full); `listener` is called after every report.
struct StageProgress {
    double fraction = 0;
    std::function<void()> listener;

    // Sets `fraction` and tells the listener.
    void reportProgress(double value);
};

} // namespace qv
