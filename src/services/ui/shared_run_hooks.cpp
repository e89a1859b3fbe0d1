// The shared-pipeline page reaches the run wizard through these hooks; start-up installs them.
#include "services/ui/shared_run_hooks.h"

#include <QDebug>

namespace qv {

namespace {

void notInstalled(const SharedRunValues &)
{
    qWarning("the run wizard's hooks were not installed");
}

// The function-local static is built on the first call, so it is complete however early in
// start-up a caller asks for it. It starts with a warning in every entry, which keeps the hooks
// callable before any install.
SharedRunHooks &slot()
{
    static SharedRunHooks hooks{notInstalled, notInstalled, notInstalled,
                                [](SharedRunValues v, int) { notInstalled(v); }};
    return hooks;
}

} // namespace

void installSharedRunHooks(SharedRunHooks hooks)
{
    SharedRunHooks &installed = slot();
    // An empty member leaves the current hook in place, so hooks may be installed in several
    // partial calls.
    if (hooks.fileRunSetup)
        installed.fileRunSetup = std::move(hooks.fileRunSetup);
    if (hooks.emptyTableRunSetup)
        installed.emptyTableRunSetup = std::move(hooks.emptyTableRunSetup);
    if (hooks.variableInput)
        installed.variableInput = std::move(hooks.variableInput);
    if (hooks.runDialog)
        installed.runDialog = std::move(hooks.runDialog);
}

const SharedRunHooks &sharedRunHooks()
{
    return slot();
}

} // namespace qv
