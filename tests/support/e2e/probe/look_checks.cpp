#include "look_checks.h"

#include "fit_checks.h"
#include "widget_text.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qv::probe {
namespace {

// WCAG 2 minimum contrasts: text, and a glyph that is an icon (a non-text element).
constexpr double kTextContrast = 4.5;
constexpr double kGlyphContrast = 3.0;
// Item views with at most this many cells (a month of a calendar) are read cell by cell.
constexpr int kSmallViewCells = 64;
constexpr int kSlack = 1;
// Narrower arrows show as slivers and are hard to hit.
constexpr int kArrowWidth = 16;

double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool shown(const QWidget *w)
{
    return w->isVisible() && w->window()->isVisible() && !w->size().isEmpty();
}

bool onlyGlyphs(const QString &text)
{
    bool any = false;
    for (const QChar ch : text) {
        if (ch.isSpace())
            continue;
        if (ch.unicode() < 0xE000 || ch.unicode() > 0xF8FF)
            return false;
        any = true;
    }
    return any;
}

// Nothing lies over the middle of `local`: no modal route's dimming layer, no other window.
bool uncovered(const QWidget *w, const QRect &local)
{
    const QWidget *under = QApplication::widgetAt(w->mapToGlobal(local.center()));
    return under && (under == w || w->isAncestorOf(under) || under->isAncestorOf(w));
}

// One picture per top-level window, taken once per run of the checks.
class Pictures {
public:
    const QImage &of(QWidget *top)
    {
        auto it = m_pictures.find(top);
        if (it == m_pictures.end())
            it = m_pictures.insert(top, top->grab().toImage().convertToFormat(QImage::Format_RGB32));
        return *it;
    }

private:
    QHash<QWidget *, QImage> m_pictures;
};

// The contrast of the strongest pixel against the commonest one (what is behind the text) in
// the part `local` of `w` as its window shows it.
double inkContrast(Pictures &pictures, const QWidget *w, const QRect &local)
{
    QWidget *top = w->window();
    const QImage &picture = pictures.of(top);
    const qreal ratio = picture.width() / std::max(1.0, qreal(top->width()));
    const QRect inTop(w->mapTo(top, local.topLeft()), local.size());
    const QRect area = QRect(qRound(inTop.x() * ratio), qRound(inTop.y() * ratio), qRound(inTop.width() * ratio),
                             qRound(inTop.height() * ratio))
                           .intersected(picture.rect());
    if (area.isEmpty())
        return 21.0;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    // One colour all over: the window's picture has nothing drawn there (a row a scroll area
    // holds past its edge), so there is no text to judge.
    if (counts.size() == 1)
        return 21.0;
    double strongest = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        strongest = std::max(strongest, contrast(it.key(), ground));
    return strongest;
}

void checkContrast(Pictures &pictures, const QWidget *w, const QRect &local, const QString &text, QJsonArray &out)
{
    // Only the part a scroll area or an ancestor leaves in sight, and no sliver of a line at the
    // edge of what scrolls.
    const QRect seen = local.intersected(w->visibleRegion().boundingRect());
    if (text.trimmed().isEmpty() || seen.height() < w->fontMetrics().height() || !uncovered(w, seen))
        return;
    const double needed = onlyGlyphs(text) ? kGlyphContrast : kTextContrast;
    const double has = inkContrast(pictures, w, seen);
    if (has + 0.05 < needed)
        reportProblem(out, "contrast", w,
                      QStringLiteral("\"%1\" has a contrast of %2:1 against what is behind it, needs %3:1")
                          .arg(withoutMnemonic(text).left(40))
                          .arg(has, 0, 'f', 2)
                          .arg(needed, 0, 'f', 1),
                      text);
}

// The text a widget draws itself, and where.
void checkTextContrast(Pictures &pictures, const QWidget *w, QJsonArray &out)
{
    if (!w->isEnabled())
        return; // a disabled control's text is meant to recede
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (l->pixmap().isNull())
            checkContrast(pictures, l, l->contentsRect(), plainLabelText(l), out);
    } else if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
        if (qobject_cast<const QPushButton *>(b) || qobject_cast<const QToolButton *>(b)
            || qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b))
            checkContrast(pictures, b, b->rect(), b->text(), out);
    } else if (auto *bar = qobject_cast<const QTabBar *>(w)) {
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i) && bar->isTabEnabled(i))
                checkContrast(pictures, bar, bar->tabRect(i).intersected(bar->rect()), bar->tabText(i), out);
    }
}

// The cells of a small item view (a calendar's month): each entry fits its cell and reads.
void checkSmallView(Pictures &pictures, const QAbstractItemView *view, QJsonArray &out)
{
    const QAbstractItemModel *model = view->model();
    if (!model || model->rowCount(view->rootIndex()) * model->columnCount(view->rootIndex()) > kSmallViewCells)
        return;
    const QWidget *viewport = view->viewport();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect cell = view->visualRect(index);
            if (text.trimmed().isEmpty() || cell.isEmpty())
                continue;
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics fm(font.isValid() ? font.value<QFont>() : view->font());
            const QRect seen = cell.intersected(viewport->rect());
            // A view that elides its entries shows a long one cut with an ellipsis.
            const int width = view->textElideMode() == Qt::ElideNone ? fm.horizontalAdvance(text) : 0;
            if (seen.isEmpty())
                continue; // scrolled out of sight
            if (cell.height() + kSlack < fm.ascent() + fm.descent() || cell.width() + kSlack < width) {
                reportProblem(out, "cell-cut", view,
                              QStringLiteral("\"%1\" needs %2x%3 px, its cell shows %4x%5")
                                  .arg(text)
                                  .arg(width)
                                  .arg(fm.ascent() + fm.descent())
                                  .arg(cell.width())
                                  .arg(cell.height()),
                              text);
                return;
            }
            if (view->isEnabled() && (index.flags() & Qt::ItemIsEnabled))
                checkContrast(pictures, viewport, seen, text, out);
        }
    }
}

void checkSpinArrows(const QAbstractSpinBox *box, QJsonArray &out)
{
    if (box->buttonSymbols() == QAbstractSpinBox::NoButtons)
        return;
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.buttonSymbols = box->buttonSymbols();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame
        | QStyle::SC_SpinBoxEditField;
    for (const auto part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect arrow = box->style()->subControlRect(QStyle::CC_SpinBox, &option, part, box);
        // The box's own text field is drawn over whatever of the arrows it reaches.
        const QLineEdit *edit = box->findChild<QLineEdit *>();
        const QRect underEdit = edit && edit->isVisible() ? edit->geometry().intersected(arrow) : QRect();
        if (arrow.width() < kArrowWidth || arrow.height() < 4 || underEdit.width() > kSlack
            || !box->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(arrow)) {
            reportProblem(out, "arrows-cut", box,
                          QStringLiteral("its %1 arrow lies at %2,%3 %4x%5 in a box of %6x%7, its text field over %8 px of it")
                              .arg(part == QStyle::SC_SpinBoxUp ? QStringLiteral("up") : QStringLiteral("down"))
                              .arg(arrow.x())
                              .arg(arrow.y())
                              .arg(arrow.width())
                              .arg(arrow.height())
                              .arg(box->width())
                              .arg(box->height())
                              .arg(underEdit.width()));
            return;
        }
    }
}

// Draws a button of Qt's own kinds as the style draws it, enabled or not; a null picture for
// other kinds (the program's own controls paint themselves).
QImage drawnAs(const QAbstractButton *b, bool enabled)
{
    QImage picture(b->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setFont(b->font());
    const auto setState = [enabled](QStyleOption &option) {
        option.state.setFlag(QStyle::State_Enabled, enabled);
        option.palette.setCurrentColorGroup(enabled ? QPalette::Active : QPalette::Disabled);
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Sunken);
    };
    if (auto *push = qobject_cast<const QPushButton *>(b)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        setState(option);
        push->style()->drawControl(QStyle::CE_PushButton, &option, &p, push);
        return picture;
    }
    if (auto *tool = qobject_cast<const QToolButton *>(b)) {
        QStyleOptionToolButton option;
        option.initFrom(tool);
        option.text = tool->text();
        option.icon = tool->icon();
        option.iconSize = tool->iconSize();
        option.font = tool->font();
        option.toolButtonStyle = tool->toolButtonStyle();
        option.subControls = QStyle::SC_ToolButton;
        option.activeSubControls = QStyle::SC_None;
        if (tool->autoRaise())
            option.state |= QStyle::State_AutoRaise;
        setState(option);
        tool->style()->drawComplexControl(QStyle::CC_ToolButton, &option, &p, tool);
        return picture;
    }
    return {};
}

void checkDisabledLook(const QAbstractButton *b, QJsonArray &out)
{
    if (b->isEnabled() || (b->text().trimmed().isEmpty() && b->icon().isNull()))
        return;
    const QImage disabled = drawnAs(b, false);
    if (disabled.isNull())
        return;
    if (disabled == drawnAs(b, true))
        reportProblem(out, "disabled-look", b, QStringLiteral("is drawn disabled exactly as it is drawn enabled"));
}

void checkScrollBars(const QAbstractScrollArea *area, QJsonArray &out)
{
    const QScrollBar *bar = area->verticalScrollBar();
    const QWidget *viewport = area->viewport();
    // Content wider than its room, with no way to scroll sideways, runs under the vertical bar or
    // past the area's right edge.
    auto *scroll = qobject_cast<const QScrollArea *>(area);
    const QWidget *content = scroll ? scroll->widget() : nullptr;
    const QScrollBar *sideways = area->horizontalScrollBar();
    if (content && shown(content) && (!sideways || !shown(sideways) || sideways->maximum() == 0)
        && content->width() > viewport->width() + kSlack) {
        reportProblem(out, "scrollbar-covers", area,
                      QStringLiteral("its content is %1 px wide in %2 px of room%3, and cannot scroll sideways")
                          .arg(content->width())
                          .arg(viewport->width())
                          .arg(bar && shown(bar) ? QStringLiteral(" beside its vertical scroll bar") : QString()));
        return;
    }
    if (!bar || !shown(bar))
        return;
    const QRect barInArea(bar->mapTo(area, QPoint(0, 0)), bar->size());
    const QRect viewInArea(viewport->mapTo(area, QPoint(0, 0)), viewport->size());
    const QRect both = barInArea.intersected(viewInArea);
    if (both.width() > kSlack && both.height() > kSlack)
        reportProblem(out, "scrollbar-covers", area,
                      QStringLiteral("its vertical scroll bar lies over %1 px of its content's width").arg(both.width()));
}

} // namespace

void appendLookProblems(QJsonArray &out)
{
    Pictures pictures;
    std::function<void(QWidget *)> walk = [&](QWidget *w) {
        if (!shown(w))
            return;
        checkTextContrast(pictures, w, out);
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            checkDisabledLook(b, out);
        if (auto *box = qobject_cast<QAbstractSpinBox *>(w))
            checkSpinArrows(box, out);
        if (auto *view = qobject_cast<QAbstractItemView *>(w))
            checkSmallView(pictures, view, out);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            checkScrollBars(area, out);
        for (QObject *child : w->children())
            if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
                walk(cw);
    };
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // A drop-down's list is checked by the fit checks; its entries are the view's business.
        if (top->isVisible() && !top->inherits("QComboBoxPrivateContainer"))
            walk(top);
    }
}

} // namespace qv::probe
