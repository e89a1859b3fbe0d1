/*
 * Asks the user for one sheet of a workbook. showSheetChoice builds the buttons and reports a tap
 * through a callback; chooseSheet puts that list in a scrolling dialog, and its callback closes
 * the dialog with the name as the result. The awaiting coroutine then receives the name as the
 * dialog's value.
 */
#include "tables/ui/sheet_choice.h"

#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/navigation/dialogs.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

QWidget *showSheetChoice(const QStringList &sheetNames, std::function<void(const QString &)> onChosen)
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("sheet_choice"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (qsizetype i = 0; i < sheetNames.size(); ++i) {
        const QString name = sheetNames[i];
        // The label goes through controlText, while the handler captures the name itself, so the
        // caller gets the exact sheet name to look up.
        auto *button = makeButton(controlText(name), ButtonVariant::SheetItem, list);
        // Numbered by position, from sheet_0, so the key does not depend on what the sheet is
        // called.
        button->setObjectName(QStringLiteral("sheet_%1").arg(i));
        QObject::connect(button, &QPushButton::clicked, list, [onChosen, name] {
            if (onChosen)
                onChosen(name);
        });
        column->addWidget(button);
    }
    column->addStretch(1);
    return list;
}

QCoro::Task<QString> chooseSheet(QWidget *context, bool asDialog, QStringList sheetNames)
{
    DialogBuilder build = [sheetNames](QWidget *dialogContext, const Rebuild &) -> QWidget * {
        QPointer<QWidget> where(dialogContext);
        auto *list = showSheetChoice(sheetNames, [where](const QString &name) {
            if (where)
                popDialogRoute(where, name);
        });
        return new FitScrollArea(list);
    };
    AppDialogOptions options;
    options.showActions = false;
    // As high as the sheets' buttons, up to the window, where the list scrolls.
    options.width = 300;
    options.fillHeight = false;
    auto shown = showAppDialog(build, context, asDialog, options);
    const QVariant chosen = co_await shown;
    // A dialog closed without a tap yields an invalid QVariant, which becomes the empty string.
    co_return chosen.isValid() ? chosen.toString() : QString();
}

} // namespace qv
