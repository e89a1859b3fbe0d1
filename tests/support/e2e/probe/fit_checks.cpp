#include "fit_checks.h"

#include "look_checks.h"
#include "widget_text.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QJsonObject>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace qv::probe {
namespace {

// Pixels a measured text may exceed its room by before it counts as cut: rounding of advances.
constexpr int kSlack = 1;
// The navigator keeps this much of the window free above and below a centred dialog.
constexpr int kModalMarginY = 24;
constexpr int kDropDownEntries = 10;

const QChar kEllipsis(0x2026);

QString describe(const QWidget *w, const QString &text = {})
{
    const QRect g(w->mapToGlobal(QPoint(0, 0)), w->size());
    QString shown = text.isNull() ? widgetText(w) : text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (shown.size() > 48)
        shown = shown.left(47) + kEllipsis;
    return QStringLiteral("%1 '%2' \"%3\" at %4,%5 %6x%7")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), shown)
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

void report(QJsonArray &out, const char *check, const QWidget *w, const QString &detail, const QString &text = {})
{
    out.append(QJsonObject{{QStringLiteral("check"), QString::fromLatin1(check)},
                           {QStringLiteral("widget"), describe(w, text)},
                           {QStringLiteral("detail"), detail}});
}

bool shown(const QWidget *w)
{
    return w->isVisible() && w->window()->isVisible() && !w->size().isEmpty();
}

// Whether a layout of `parent` (at any depth of nested layouts) places `w`. Widgets a parent
// places by hand (an overlay, a floating button, a control's own parts) are left out.
bool placedBy(const QLayout *layout, const QWidget *w)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w)
            return true;
        if (item->layout() && placedBy(item->layout(), w))
            return true;
    }
    return false;
}

bool inLayout(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    return parent && !w->isWindow() && placedBy(parent->layout(), w);
}

// Parts of a composite control (a spin box's field, a tab bar's arrows, a scroll bar) are the
// control's own business.
bool insideComposite(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p)
            || qobject_cast<const QTabBar *>(p) || qobject_cast<const QScrollBar *>(p)
            || qobject_cast<const QLineEdit *>(p))
            return true;
    }
    return false;
}

int textWidth(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

void checkLabel(const QLabel *l, QJsonArray &out)
{
    const QString text = plainLabelText(l);
    if (text.trimmed().isEmpty() || text.contains(kEllipsis))
        return;
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const QFontMetrics fm = l->fontMetrics();
    const bool rich = l->textFormat() == Qt::RichText
        || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    if (l->wordWrap()) {
        const int needed = l->heightForWidth(l->width());
        if (needed > l->height() + kSlack)
            report(out, "text-cut", l,
                   QStringLiteral("wrapped text needs %1 px of height, has %2").arg(needed).arg(l->height()));
        return;
    }
    int width = 0;
    int lines = 1;
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(l->text());
        width = int(std::ceil(doc.idealWidth()));
        lines = std::max(1, doc.blockCount());
    } else {
        width = textWidth(fm, text);
        lines = int(text.count(QLatin1Char('\n'))) + 1;
    }
    const int indent = l->indent() >= 0 ? l->indent() : (l->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0);
    const int roomWidth = room.width() - indent;
    if (width > roomWidth + kSlack)
        report(out, "text-cut", l, QStringLiteral("text needs %1 px, has %2, no ellipsis").arg(width).arg(roomWidth));
    else if (lines * fm.height() - fm.leading() > room.height() + 3)
        report(out, "text-cut", l,
               QStringLiteral("%1 line(s) need %2 px of height, has %3")
                   .arg(lines)
                   .arg(lines * fm.height())
                   .arg(room.height()));
}

void checkButton(const QAbstractButton *b, QJsonArray &out)
{
    const QString text = withoutMnemonic(b->text());
    if (text.trimmed().isEmpty() || text.contains(kEllipsis))
        return;
    if (auto *tool = qobject_cast<const QToolButton *>(b); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return;
    if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)
        || qobject_cast<const QToolButton *>(b)) {
        const int needed = b->sizeHint().width();
        if (needed > b->width() + kSlack)
            report(out, "text-cut", b, QStringLiteral("needs %1 px, has %2").arg(needed).arg(b->width()));
        return;
    }
    auto *push = qobject_cast<const QPushButton *>(b);
    if (!push)
        return; // a button that paints itself measures itself
    // The room the style leaves for the label (padding and border of the button's style sheet
    // rule included), against what the label needs.
    QStyleOptionButton option;
    option.initFrom(push);
    option.text = push->text();
    option.icon = push->icon();
    option.iconSize = push->iconSize();
    option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    int needed = push->fontMetrics().size(Qt::TextShowMnemonic, push->text()).width();
    if (!push->icon().isNull())
        needed += push->iconSize().width() + 4;
    if (needed > room.width() + kSlack)
        report(out, "text-cut", b, QStringLiteral("label needs %1 px, has %2").arg(needed).arg(room.width()));
}

void checkComboBox(const QComboBox *c, QJsonArray &out)
{
    if (c->isEditable() || c->currentText().isEmpty() || c->currentText().contains(kEllipsis))
        return;
    QStyleOptionComboBox option;
    option.initFrom(c);
    option.editable = false;
    option.currentText = c->currentText();
    option.currentIcon = c->itemIcon(c->currentIndex());
    option.iconSize = c->iconSize();
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
    int needed = c->fontMetrics().horizontalAdvance(c->currentText());
    if (!option.currentIcon.isNull())
        needed += c->iconSize().width() + 4;
    if (needed > field.width() + kSlack)
        report(out, "text-cut", c, QStringLiteral("entry needs %1 px, has %2").arg(needed).arg(field.width()));
}

void checkTabs(const QTabBar *bar, QJsonArray &out)
{
    if (bar->elideMode() != Qt::ElideNone)
        return;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const int needed = bar->fontMetrics().horizontalAdvance(withoutMnemonic(bar->tabText(i)));
        const int has = bar->tabRect(i).width();
        if (needed > has + kSlack)
            report(out, "text-cut", bar, QStringLiteral("tab needs %1 px, has %2").arg(needed).arg(has),
                   bar->tabText(i));
    }
}

void checkText(const QWidget *w, QJsonArray &out)
{
    if (insideComposite(w))
        return;
    // A label that clamps its lines, and the file dialog's folder box, paint their own ellipsis.
    if (w->inherits("qv::ClampedLabel") || w->objectName() == QLatin1String("lookInCombo"))
        return;
    if (auto *l = qobject_cast<const QLabel *>(w))
        checkLabel(l, out);
    else if (auto *b = qobject_cast<const QAbstractButton *>(w))
        checkButton(b, out);
    else if (auto *c = qobject_cast<const QComboBox *>(w))
        checkComboBox(c, out);
    else if (auto *bar = qobject_cast<const QTabBar *>(w))
        checkTabs(bar, out);
}

// Icon glyphs live at private code points: a font without them there has them drawn by a fallback,
// which may be another symbol font holding some other sign at that point.
void checkGlyphs(const QWidget *w, QJsonArray &out)
{
    QString text;
    if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    else if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    std::optional<QRawFont> own;
    for (const QChar ch : std::as_const(text)) {
        if (ch.unicode() < 0xE000 || ch.unicode() > 0xF8FF)
            continue;
        if (!own)
            own = QRawFont::fromFont(w->font());
        if (!own->supportsCharacter(ch)) {
            report(out, "icon-fallback", w,
                   QStringLiteral("draws U+%1 in \"%2\", which has no glyph there")
                       .arg(ch.unicode(), 4, 16, QLatin1Char('0'))
                       .arg(own->familyName()));
            return;
        }
    }
}

// Siblings a layout placed on top of each other: the layout had less room than they need.
void checkOverlap(const QWidget *parent, QJsonArray &out)
{
    const QLayout *layout = parent->layout();
    if (!layout || qobject_cast<const QStackedLayout *>(layout))
        return;
    std::vector<const QWidget *> placed;
    for (const QObject *child : parent->children()) {
        auto *w = qobject_cast<const QWidget *>(child);
        if (w && !w->isWindow() && shown(w) && placedBy(layout, w))
            placed.push_back(w);
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const QRect both = placed[i]->geometry().intersected(placed[j]->geometry());
            if (both.width() > 1 && both.height() > 1)
                report(out, "overlap", placed[i],
                       QStringLiteral("overlaps %1 by %2x%3").arg(describe(placed[j])).arg(both.width()).arg(both.height()));
        }
    }
}

bool isControl(const QWidget *w)
{
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    if (auto *l = qobject_cast<const QLabel *>(w))
        return !l->text().trimmed().isEmpty();
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
        || qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QTabBar *>(w)
        || (w->focusPolicy() & Qt::TabFocus && w->testAttribute(Qt::WA_InputMethodEnabled));
}

// Follows the control's rectangle up to its window: at each ancestor the part outside it is cut
// off, unless the ancestor is a scroll area's viewport whose scroll range reaches it.
void checkReach(const QWidget *w, QJsonArray &out)
{
    QRect r = w->rect();
    const QWidget *child = w;
    for (const QWidget *p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        auto *area = p->parentWidget() ? qobject_cast<const QAbstractScrollArea *>(p->parentWidget()) : nullptr;
        if (area && area->viewport() == p) {
            // In the viewport's coordinates: what scrolling either way can bring into view.
            const QScrollBar *h = area->horizontalScrollBar();
            const QScrollBar *v = area->verticalScrollBar();
            const bool hScroll = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const bool vScroll = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const QRect reachable = p->rect().adjusted(hScroll ? -h->value() : 0, vScroll ? -v->value() : 0,
                                                       hScroll ? h->maximum() - h->value() : 0,
                                                       vScroll ? v->maximum() - v->value() : 0);
            if (!reachable.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(r)) {
                report(out, "out-of-reach", w, QStringLiteral("lies past what %1 can scroll to").arg(describe(area)));
                return;
            }
            // Scrolled into view, it takes the viewport's place in the ancestors above.
            const QRect view = p->rect();
            if (r.right() > view.right())
                r.moveRight(view.right());
            if (r.left() < view.left())
                r.moveLeft(view.left());
            if (r.bottom() > view.bottom())
                r.moveBottom(view.bottom());
            if (r.top() < view.top())
                r.moveTop(view.top());
            r = r.intersected(view);
            continue;
        }
        if (!p->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(r)) {
            const QRect inside = r.intersected(p->rect());
            report(out, "out-of-reach", w,
                   QStringLiteral("%1 of %2x%3 px outside %4")
                       .arg(inside.isEmpty() ? QStringLiteral("all") : QStringLiteral("part"))
                       .arg(r.width())
                       .arg(r.height())
                       .arg(describe(p)));
            return;
        }
        if (p->isWindow())
            return;
    }
}

void checkDropDown(const QWidget *popup, QJsonArray &out)
{
    auto *combo = qobject_cast<const QComboBox *>(popup->parentWidget());
    if (!combo)
        return;
    const QAbstractItemView *view = combo->view();
    if (!view || !view->isVisible())
        return;
    const QAbstractItemModel *model = view->model();
    int entries = 0;
    int whole = 0;
    const QRect viewport = view->viewport()->rect();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, combo->modelColumn(), view->rootIndex());
        if (view->visualRect(index).isEmpty())
            continue; // hidden rows
        ++entries;
        // Whole from top to bottom; a row may be wider than the viewport by the view's padding.
        const QRect shownAt = view->visualRect(index);
        if (shownAt.top() >= viewport.top() && shownAt.bottom() <= viewport.bottom())
            ++whole;
    }
    const int expected = std::min(entries, kDropDownEntries);
    if (whole < expected) {
        const QRect last = view->visualRect(model->index(model->rowCount(view->rootIndex()) - 1, combo->modelColumn(), view->rootIndex()));
        report(out, "dropdown-short", combo,
               QStringLiteral("shows %1 whole entries of %2 (wants %3); its last entry lies at %4..%5 in a list %6 high")
                   .arg(whole)
                   .arg(entries)
                   .arg(expected)
                   .arg(last.top())
                   .arg(last.bottom())
                   .arg(viewport.height()));
    }
}

// A modal's content: the one child of a route host that has no layout (a page's host lays its
// page out; a modal's barrier places its card or sheet by hand).
bool isModalContent(const QWidget *w)
{
    const QWidget *host = w->parentWidget();
    return host && !host->layout() && host->parentWidget() && host->parentWidget()->inherits("qv::Navigator")
        && !w->isWindow();
}

// Room a dialog's scrolled content may leave below its last widget: its margins.
constexpr int kBlankBelowContent = 48;

// How far down the shown leaf widgets (those that hold no shown widget; a box holding others
// reaches as far as its layout's spacing) of a scroll area's content reach, in its pixels.
int contentReach(const QScrollArea *area)
{
    const QWidget *content = area->widget();
    int reach = 0;
    if (!content)
        return reach;
    for (const QWidget *w : content->findChildren<QWidget *>()) {
        if (!shown(w) || w->isWindow())
            continue;
        const QList<QWidget *> inside = w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        if (std::none_of(inside.begin(), inside.end(), [](const QWidget *c) { return shown(c) && !c->isWindow(); }))
            reach = std::max(reach, w->mapTo(content, QPoint(0, w->height())).y());
    }
    return reach;
}

void checkModalHeight(const QWidget *modal, QJsonArray &out)
{
    const QWidget *barrier = modal->parentWidget();
    // A centred card may grow to the window less its margins; a sheet to the window's top.
    const int roomAbove = modal->y() - (modal->geometry().bottom() >= barrier->height() - 1 ? 0 : kModalMarginY);
    // A card whose content is as high as its caller allows grows no further with the window.
    const QList<QWidget *> parts = modal->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    const bool atItsMaximum = std::any_of(parts.begin(), parts.end(), [](const QWidget *part) {
        return shown(part) && part->maximumHeight() < QWIDGETSIZE_MAX && part->height() >= part->maximumHeight();
    });
    const bool room = roomAbove > 2 * kSlack + 2 && !atItsMaximum;
    if (room && !barrier->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(modal->geometry())) {
        report(out, "out-of-reach", modal, QStringLiteral("lies outside the window"));
        return;
    }
    const QList<QScrollArea *> areas = modal->findChildren<QScrollArea *>();
    for (const QScrollArea *area : areas) {
        // A box of its own that scrolls by design (a text editor, a list) is no dialog's frame.
        if (!shown(area))
            continue;
        const int hidden = area->verticalScrollBar()->maximum();
        if (hidden <= 0)
            continue;
        if (room) {
            report(out, "dialog-short", modal,
                   QStringLiteral("scrolls %1 px of its content in %2 while the window has %3 px more room")
                       .arg(hidden)
                       .arg(describe(area))
                       .arg(roomAbove));
        } else if (const int blank = area->widget() ? area->widget()->height() - contentReach(area) : 0;
                   blank > kBlankBelowContent) {
            // As high as the window, and part of what it scrolls to is blank room: no floating button
            // covers a dialog's last row.
            report(out, "dialog-short", modal,
                   QStringLiteral("scrolls %1 px in %2 of which %3 px below its last widget are blank")
                       .arg(hidden)
                       .arg(describe(area))
                       .arg(blank));
        }
    }
}

} // namespace

void reportProblem(QJsonArray &out, const char *check, const QWidget *w, const QString &detail, const QString &text)
{
    report(out, check, w, detail, text);
}

QJsonArray fitProblems()
{
    QJsonArray out;
    std::function<void(QWidget *)> walk = [&](QWidget *w) {
        if (!shown(w))
            return;
        checkText(w, out);
        checkGlyphs(w, out);
        checkOverlap(w, out);
        if (!insideComposite(w) && isControl(w) && (inLayout(w) || w->isWindow()))
            checkReach(w, out);
        if (isModalContent(w))
            checkModalHeight(w, out);
        for (QObject *child : w->children())
            if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
                walk(cw);
    };
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->windowType() == Qt::Popup && top->inherits("QComboBoxPrivateContainer")) {
            checkDropDown(top, out);
            continue;
        }
        walk(top);
    }
    appendLookProblems(out);
    return out;
}

} // namespace qv::probe
