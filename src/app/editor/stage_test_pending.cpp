#include "app/editor/stage_test.h"

#include "ui/common/navigation/dialogs.h"

namespace qv {

// Until the run screens come, a stage test only says so.
QCoro::Task<void> testStage(QWidget *context, std::shared_ptr<Pipeline>, SchemaContext, int, std::shared_ptr<TestInput>,
                            TestInputHandler)
{
    co_await showErrorDialog(context, QStringLiteral("Stage tests are not available yet."));
}

} // namespace qv
