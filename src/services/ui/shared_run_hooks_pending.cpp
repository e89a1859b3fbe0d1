// Until the app installs the run wizard, a shared run says so.
#include "platform/channel/detached_task.h"
#include "services/ui/shared_run_hooks.h"
#include "ui/common/navigation/dialogs.h"

namespace qv {

namespace {

void notYet(SharedRunValues values)
{
    // The context is a QPointer and reads null once its widget is destroyed. The call then does
    // nothing, as there is no widget to open the dialog from.
    if (values.context)
        runDetached(showErrorDialog(values.context, QStringLiteral("The run wizard is not available yet.")));
}

SharedRunHooks &slot()
{
    // The run dialog's hook also takes a row count, which the lambda drops so that the same
    // message serves all four.
    static SharedRunHooks hooks{notYet, notYet, notYet, [](SharedRunValues v, int) { notYet(std::move(v)); }};
    return hooks;
}

} // namespace

void installSharedRunHooks(SharedRunHooks hooks)
{
    SharedRunHooks &installed = slot();
    // Only filled members replace an entry; the others keep showing the message.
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
