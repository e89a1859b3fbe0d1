// Until the result viewer is installed, viewing an output says so.
#include "runtime/ui/run_output_view.h"

#include "ui/common/navigation/dialogs.h"

namespace qv {

QCoro::Task<void> showRunOutput(QWidget *context, bool, QString, RunOutputPtr)
{
    const QString message = QStringLiteral("The result viewer is not available yet.");
    co_await showErrorDialog(context, message);
}

QCoro::Task<void> showStageRows(QWidget *context, bool, std::vector<TableRow>, QStringList)
{
    const QString message = QStringLiteral("The result viewer is not available yet.");
    co_await showErrorDialog(context, message);
}

} // namespace qv
