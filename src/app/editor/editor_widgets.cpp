/*
 * Provides the drag-reorderable list and the small labelled, coloured widgets that the editor's
 * panels are put together from. In the list, a press on a handle records the row in m_dragging,
 * each move places the indicator line, and the release hands the old and new index to the
 * callback. The list does not move its own rows, so whoever receives the callback has to change
 * the data and show the list again. The other functions each build or colour one widget and keep
 * no state.
 */
#include "app/editor/editor_widgets.h"

#include "ui/common/theme/app_theme.h"

#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>

namespace qv {

namespace {
// A code point of the icon font: the label showing it must use iconFont().
constexpr char16_t kDragIndicator = 0xE945;
} // namespace

ReorderableList::ReorderableList(int spacing, Reorder onReorder, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_indicator(new QWidget(this)),
      m_onReorder(std::move(onReorder))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    // The stretch stays the last item and keeps the rows at the top; addRow() inserts in front of
    // it.
    m_layout->addStretch(1);
    // The indicator is in no layout, so eventFilter() can place it freely over the gaps between
    // rows.
    m_indicator->setFixedHeight(2);
    setSchemeStyleSheet(m_indicator, [](const ColorScheme &c) { return QStringLiteral("background: %1;").arg(c.primary.name()); });
    m_indicator->hide();
    // The drag highlight is a style sheet with a fixed colour, so a scheme change during a drag
    // has to set it again.
    onSchemeChange(this, [this] {
        if (m_dragging >= 0)
            highlightDragged();
    });
}

// Needs a drag in progress: m_dragging is used as an index unchecked.
void ReorderableList::highlightDragged()
{
    m_rows[m_dragging]->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 12px;").arg(currentScheme().surfaceContainerHigh.name()));
}

void ReorderableList::setHeader(QWidget *header)
{
    // The header is not put in m_rows, so the indexes reported to the callback don't count it.
    m_layout->insertWidget(0, header);
    m_header = 1;
}

void ReorderableList::addRow(QWidget *row)
{
    auto *holder = new QWidget(this);
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto *handle = new QLabel(QString(QChar(kDragIndicator)), holder);
    handle->setObjectName(QStringLiteral("drag_handle"));
    handle->setFont(iconFont(20));
    handle->setCursor(Qt::OpenHandCursor);
    handle->setToolTip(QStringLiteral("Drag to reorder"));
    setSchemeStyleSheet(handle,
                        [](const ColorScheme &c) { return QStringLiteral("QLabel { color: %1; }").arg(c.onSurfaceVariant.name()); });
    handle->installEventFilter(this);
    line->addWidget(handle, 0, Qt::AlignVCenter);
    line->addWidget(row, 1);
    // The last slot belongs to the stretch: with a header, two rows and the stretch, count() is 4
    // and the new row goes in at 3.
    m_layout->insertWidget(m_layout->count() - 1, holder);
    // Both lists must grow together, since a handle's index is taken as its row's index.
    m_rows.append(holder);
    m_handles.append(handle);
}

// Gives the slot, from 0 to the row count, for a y in list coordinates. With rows at 0-39 and
// 40-79 the centres are 19 and 59, so y 50 gives 1 and y 70 gives 2.
int ReorderableList::dropIndexAt(int y) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const QRect g = m_rows[i]->geometry();
        if (y < g.center().y())
            return i;
    }
    return int(m_rows.size());
}

bool ReorderableList::eventFilter(QObject *watched, QEvent *event)
{
    const int handle = int(m_handles.indexOf(static_cast<QWidget *>(watched)));
    if (handle < 0)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            m_dragging = handle;
            highlightDragged();
            // Consuming the press starts the drag; Qt then sends the moves to this handle until
            // the release, even when the pointer is outside it.
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (m_dragging >= 0) {
            // The event's own position is relative to the handle, while the row geometries are
            // relative to the list.
            const int y = mapFromGlobal(mouse->globalPosition().toPoint()).y();
            const int target = dropIndexAt(y);
            // Slot m_rows.size() has no row to sit above, so its line goes under the last row.
            const int lineY =
                target < m_rows.size() ? m_rows[target]->geometry().top() - 1 : m_rows.last()->geometry().bottom() + 1;
            m_indicator->setGeometry(0, lineY, width(), 2);
            m_indicator->show();
            m_indicator->raise();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging >= 0) {
            // Kept in a local because m_dragging is cleared before the highlight is removed and
            // the callback runs.
            const int from = m_dragging;
            m_dragging = -1;
            m_indicator->hide();
            m_rows[from]->setStyleSheet(QString());
            // Slots count the dragged row as still in place: when row 1 of three is dragged, slots
            // 1 and 2 change nothing, while 0 and 3 are reported.
            const int to = dropIndexAt(mapFromGlobal(mouse->globalPosition().toPoint()).y());
            // Dropping a row on itself or just below itself moves nothing.
            if (to != from && to != from + 1 && m_onReorder)
                m_onReorder(from, to);
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

QLabel *plainLabel(const QString &text, QWidget *parent, const char *style)
{
    auto *l = new QLabel(text, parent);
    // QLabel would otherwise detect markup by itself, and names typed by users are shown through
    // here.
    l->setTextFormat(Qt::PlainText);
    l->setProperty("textStyle", QString::fromLatin1(style));
    return l;
}

QWidget *makeDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    setSchemeStyleSheet(line, [](const ColorScheme &c) { return QStringLiteral("background: %1;").arg(c.outlineVariant.name()); });
    return line;
}

void colorTabTitles(QTabBar *bar, const QList<QColor> &colors)
{
    if (!bar)
        return;
    // The application's style sheet colours tab titles, so the colour goes through a style sheet
    // of this bar; the tab bar's own colour is set too for those who read it.
    static const char *const kPositions[] = {"first", "middle", "last"};
    QString sheet;
    for (int i = 0; i < colors.size() && i < bar->count(); ++i) {
        if (!colors[i].isValid())
            continue;
        bar->setTabTextColor(i, colors[i]);
        // Style sheets address tabs by position, not index: three tabs give first, middle and
        // last.
        const char *position = i == 0 ? kPositions[0] : i == bar->count() - 1 ? kPositions[2] : kPositions[1];
        sheet += QStringLiteral("QTabBar::tab:%1, QTabBar::tab:%1:selected { color: %2; }")
                     .arg(QString::fromLatin1(position), colors[i].name());
    }
    // Replaces the bar's whole sheet, so colours set by an earlier call don't add up.
    bar->setStyleSheet(sheet);
}

QWidget *makeHint(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("empty_hint"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("textStyle", QStringLiteral("caption"));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return label;
}

} // namespace qv
