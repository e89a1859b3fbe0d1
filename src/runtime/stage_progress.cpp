/*
 * Stores the reported value first, so the listener reads the new one.
 */
#include "runtime/stage_progress.h"

namespace qv {

void StageProgress::reportProgress(double value)
{
    fraction = value;
    if (listener)
        listener();
}

} // namespace qv
