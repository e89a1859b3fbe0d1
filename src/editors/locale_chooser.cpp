/*
 * Shows a searchable list of locale tags in a dialog or sheet; tapping one passes it to the
 * caller's callback and closes the list. The tags come from the language table of the date
 * templates and are prepared once. Each change of the search text clears the rows and builds them
 * again from the filtered tags.
 */
#include "editors/locale_chooser.h"

#include "core/datetime/date_template.h"
#include "editors/editor_kit.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

const QStringList &localeTags()
{
    // Built on the first call and kept, so the returned reference stays valid and later searches
    // do not sort again.
    static const QStringList tags = [] {
        QStringList all = lcidLanguageTags().values();
        // Several language ids can map to the same tag, which should be listed once.
        all.removeDuplicates();
        std::sort(all.begin(), all.end(), [](const QString &a, const QString &b) { return a < b; });
        return all;
    }();
    return tags;
}

QStringList filterLocaleTags(const QString &search)
{
    // Both sides are lower-cased, so "DE" finds a tag such as "de-AT". An empty search is
    // contained in every tag and gives the full list.
    const QString needle = search.toLower();
    QStringList out;
    for (const QString &tag : localeTags())
        if (tag.toLower().contains(needle))
            out << tag;
    return out;
}

QCoro::Task<void> showLocaleChooser(QWidget *context, bool asDialog, std::function<void(const QString &)> onChosen)
{
    AppDialogOptions options;
    options.showActions = false;
    options.width = 350;
    options.maxHeight = 500;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    DialogBuilder builder = [onChosen](QWidget *dialog, const Rebuild &) -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("locale_chooser"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(10, 10, 10, 0);
        auto *search = new OutlinedField(QStringLiteral("Search"), box);
        search->setObjectName(QStringLiteral("locale_search"));
        search->lineEdit()->setAccessibleName(QStringLiteral("Search"));
        column->addWidget(search);
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("locale_list"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        auto *scroll = new QScrollArea(box);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        scroll->setMinimumHeight(300);
        column->addWidget(scroll, 1);
        QPointer<QWidget> modal(dialog);
        // The captured layout and list belong to the box, which is also the context of the
        // connection below, so they exist whenever this runs.
        auto fill = [rows, list, modal, onChosen](const QString &text) {
            clearEditorLayout(rows);
            for (const QString &tag : filterLocaleTags(text)) {
                auto *row = makeButton(QString(), ButtonVariant::SheetItem, list);
                row->setObjectName(QStringLiteral("locale_row"));
                row->setAccessibleName(tag);
                row->setMinimumHeight(44);
                auto *inner = new QHBoxLayout(row);
                inner->setContentsMargins(16, 0, 16, 0);
                auto *text = editorText(tag, row);
                text->setAttribute(Qt::WA_TransparentForMouseEvents);
                inner->addWidget(text);
                // The callback gets the tag before the dialog is popped, so the choice is
                // delivered by the time the chooser's task completes.
                QObject::connect(row, &QPushButton::clicked, list, [modal, onChosen, tag] {
                    if (onChosen)
                        onChosen(tag);
                    if (modal)
                        popDialogRoute(modal);
                });
                rows->addWidget(row);
            }
            // Room under the last row, so that it can be scrolled up from the bottom edge.
            rows->addSpacing(300);
            rows->addStretch(1);
        };
        // The field starts empty and sends no signal for that, so the first fill is made by hand.
        fill(QString());
        QObject::connect(search->lineEdit(), &QLineEdit::textChanged, box, fill);
        return box;
    };
    auto task = showAppDialog(builder, context, asDialog, options);
    co_await task;
}

} // namespace qv
