/*
 * Loads a pipeline's saved run settings behind a progress dialog and opens the first run page with
 * them. Settings that cannot be parsed are replaced by the defaults and the user is told, but the
 * run goes on; any other standard exception shows its message and ends the action.
 */
#include "runtime/ui/run_pipeline_action.h"

#include "core/model/json_read_error.h"
#include "platform/channel/detached_task.h"
#include "runtime/ui/run_wizard.h"
#include "services/app_session.h"
#include "services/pipeline_store.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/progress_dialog.h"

#include <QPointer>

#include <exception>
#include <optional>

namespace qv {

namespace {

const QString kUnreadableRecord = QStringLiteral("The saved run settings could not be read; they were reset.");

} // namespace

QCoro::Task<void> runPipelineAction(QWidget *context, std::shared_ptr<AppSession> session,
                                    std::shared_ptr<Pipeline> pipeline, bool asDialog,
                                    std::shared_ptr<InputSource> source)
{
    QPointer<QWidget> guard(context);
    if (!session || !session->store || !pipeline || !source)
        co_return;
    ProgressHandle overlay = showProgressDialog(context);
    auto record = std::make_shared<RuntimeRecord>();
    std::optional<QString> notice;
    // A catch block cannot contain co_await, so the handlers only note the message, which is shown
    // after the overlay has closed.
    std::optional<QString> failure;
    bool stop = false;
    try {
        const std::shared_ptr<PipelineStore> store = session->store;
        auto task = store->loadRuntime(context, pipeline->id);
        *record = co_await task;
    } catch (const JsonReadError &) {
        *record = defaultRuntimeRecord();
        notice = kUnreadableRecord;
    } catch (const std::exception &e) {
        failure = wizardFailureMessage(e);
        stop = true;
    }
    overlay.close();
    if (failure || notice) {
        co_await showErrorDialog(guard, failure ? *failure : *notice);
    }
    // context may have been destroyed during the load or the error dialog, so the guard is tested
    // after the last co_await and before its raw pointer is passed on.
    if (stop || !guard)
        co_return;
    SharedRunValues values{pipeline, record, source, session, asDialog, guard.data()};
    runDetached(openFirstRunPage(std::move(values)));
}

} // namespace qv
