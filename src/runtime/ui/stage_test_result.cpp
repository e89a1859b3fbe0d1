/*
 * Puts an existing result view into a modal, waits for it to close, then releases the view's rows
 * and deletes the view if it never got a parent.
 */
#include "runtime/ui/stage_test_result.h"

#include "runtime/ui/result_table_view.h"
#include "ui/common/navigation/dialogs.h"

#include <QPointer>

namespace qv {

QCoro::Task<void> showStageTestResult(ResultTableView *view, QWidget *context)
{
    QPointer<ResultTableView> guard(view);
    const bool asDialog = view->asDialog();
    // Hands out the one existing view at every call instead of making a new one; null once the
    // view is gone.
    DialogBuilder build = [guard](QWidget *, const Rebuild &) -> QWidget * { return guard.data(); };
    AppDialogOptions options;
    options.width = 650;
    options.cancelText = QString();
    options.saveText = QStringLiteral("Done");
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.fillHeight = true;
    auto shown = showAppDialog(build, context, asDialog, options);
    co_await shown;
    if (guard) {
        guard->release();
        // Never shown (no window to show it in): nobody else owns it.
        if (!guard->parent())
            delete guard.data();
    }
}

} // namespace qv
