/*
 * Builds the scrollable column of buttons that fills a chooser dialog. Each button passes its
 * index to the caller's callback and then pops the dialog's route, so the choice is handled before
 * the dialog closes.
 */
#include "core/formula/editor/choice_list.h"

#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

QWidget *makeChoiceList(QWidget *context, const QStringList &labels, const QString &listName, const QString &entryName,
                        std::function<void(int)> chosen, int maxHeight)
{
    auto *list = new QWidget;
    list->setObjectName(listName);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<QWidget> route(context);
    for (int i = 0; i < labels.size(); ++i) {
        auto *entry = makeButton(controlText(labels[i]), ButtonVariant::SheetItem, list);
        entry->setObjectName(entryName);
        entry->setAccessibleName(labels[i]);
        // `chosen` runs first and may destroy the dialog, hence the guarded pointer: the pop is
        // skipped when the context is gone.
        QObject::connect(entry, &QPushButton::clicked, list, [route, chosen, i] {
            if (chosen)
                chosen(i);
            if (route)
                popDialogRoute(route);
        });
        column->addWidget(entry);
    }
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setMaximumHeight(maxHeight);
    // With a cap of 550, a list hinting 120 gets a minimum of 120, and one hinting 900 gets 550
    // and scrolls.
    scroll->setMinimumHeight(std::min(maxHeight, list->sizeHint().height()));
    return scroll;
}

} // namespace qv
