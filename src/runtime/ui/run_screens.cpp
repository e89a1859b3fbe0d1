/*
 * Sets the platform clients, then registers the wizard's entry hooks for shared pipelines.
 */
#include "runtime/ui/run_screens.h"

#include "runtime/ui/run_platform.h"
#include "runtime/ui/run_wizard.h"
#include "services/ui/shared_run_hooks.h"

namespace qv {

void installRunScreens(BinaryMessenger &messenger)
{
    setRunPlatform(messenger);
    installSharedRunHooks(runWizardHooks());
}

} // namespace qv
