// Until the run wizard is installed, starting a run says so.
#include "runtime/ui/run_pipeline_action.h"

#include "ui/common/navigation/dialogs.h"

namespace qv {

QCoro::Task<void> runPipelineAction(QWidget *context, std::shared_ptr<AppSession>, std::shared_ptr<Pipeline>, bool,
                                    std::shared_ptr<InputSource>)
{
    const QString message = QStringLiteral("The run wizard is not available yet.");
    co_await showErrorDialog(context, message);
}

} // namespace qv
