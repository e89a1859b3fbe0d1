/*
 * Runs the load dialog over a source and turns the chosen settings into column definitions. The
 * form, the cancel callback and this coroutine share one choice object: it is filled from the
 * source, edited while the dialog is open and read after it has closed. The source then takes the
 * settings and infers columns from them, and the result goes to the awaited callback.
 */
#include "app/editor/load_columns.h"

#include "tables/import/import_error.h"
#include "tables/ui/load_columns_form.h"
#include "tables/xlsx/xlsx_source.h"
#include "ui/common/navigation/dialogs.h"

#include <QPointer>

namespace qv {

QCoro::Task<void> loadColumnsFromFile(QWidget *context, bool asDialog, std::shared_ptr<InputSource> source,
                                      std::function<QCoro::Task<void>(QWidget *, QList<ColumnDefinition>)> onColumns)
{
    // The context may be destroyed while a dialog is awaited, so it is tested through this pointer
    // afterwards.
    QPointer<QWidget> self(context);
    auto choice = std::make_shared<LoadColumnsChoice>();
    choice->source = source;
    if (source->kind() == InputSourceKind::xlsx) {
        choice->isXlsx = true;
        choice->sheetNames = static_cast<const XlsxSource &>(*source).sheetNames();
        if (choice->sheetNames.isEmpty()) {
            co_await showErrorDialog(context, QStringLiteral("Could not find any spreadsheet"));
            co_return;
        }
        choice->sheetName = choice->sheetNames.first();
    }
    AppDialogOptions o;
    o.width = 450;
    o.maxHeight = 400;
    o.saveText = QStringLiteral("Done");
    o.fullHeightSheet = true;
    o.sheetHandle = true;
    // Only "Done" loads: Cancel, a click outside and a dragged-away sheet all leave the columns.
    auto done = std::make_shared<bool>(false);
    o.onSave = [done](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        *done = true;
        co_return;
    };
    o.onCancel = [choice] { choice->cancelled = true; };
    const DialogBuilder builder = [choice](QWidget *, const Rebuild &) -> QWidget * {
        return buildLoadColumnsForm(choice);
    };
    co_await showAppDialog(builder, context, asDialog, o);
    if (choice->cancelled || !*done || !self)
        co_return;
    const LoadConfig config = choice->loadConfig();
    QList<ColumnDefinition> columns;
    // The message is carried out of the handler because C++ forbids co_await inside a catch block.
    QString failure;
    try {
        switch (source->kind()) {
        // Json and empty sources infer nothing here, so the callback receives an empty list for
        // them.
        case InputSourceKind::json: break;
        case InputSourceKind::empty: source->applyLoadConfig(config); break;
        case InputSourceKind::csv:
        case InputSourceKind::xlsx:
            source->applyLoadConfig(config);
            columns = source->inferColumns();
            break;
        }
    } catch (const ImportError &e) {
        failure = e.message();
    }
    if (!failure.isEmpty()) {
        co_await showErrorDialog(self, failure);
        co_return;
    }
    if (onColumns)
        co_await onColumns(self, columns);
}

} // namespace qv
