/*
 * Walks the visible top-level windows, sorts each one's shown, enabled widgets into controls and
 * worded labels, then pairs each switch with the labels to its left. The controls list serves
 * twice: it supplies the switches to report and the obstacles that cut a label off from a switch.
 * The rectangles compared and reported come from globalRect, so they share one scale.
 */
#include "switch_checks.h"

#include "widget_text.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QWindow>

namespace qv::probe {

namespace {

// Scales Qt's logical coordinates by the window's pixel ratio, position as well as size: at 1.5, a
// 50x20 widget at (100, 40) becomes 75x30 at (150, 60).
QRect globalRect(const QWidget *w)
{
    const QWindow *handle = w->window()->windowHandle();
    const qreal ratio = handle ? handle->devicePixelRatio() : 1.0;
    const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
    return {qRound(topLeft.x() * ratio), qRound(topLeft.y() * ratio), qRound(w->width() * ratio),
            qRound(w->height() * ratio)};
}

bool shown(const QWidget *w)
{
    // isVisible() stays true for a widget scrolled out of its viewport; the empty visible region
    // catches that.
    return w->isVisible() && !w->visibleRegion().isEmpty() && w->window()->isVisible();
}

// A click at the widget's centre reaches it (nothing modal or another window over it).
bool reached(const QWidget *w)
{
    const QWidget *under = QApplication::widgetAt(w->mapToGlobal(w->rect().center()));
    // An ancestor counts too, because widgetAt() passes over widgets that are transparent for
    // mouse events and gives their parent.
    return under && (under == w || w->isAncestorOf(under) || under->isAncestorOf(w));
}

bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QAbstractSlider *>(w);
}

// Words a person reads: not only icon glyphs (the private use area of the icon font).
bool hasWords(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace() && (c.unicode() < 0xE000 || c.unicode() > 0xF8FF))
            return true;
    return false;
}

bool level(const QRect &a, const QRect &b)
{
    // QRect's bottom() is inclusive: top 10 with height 20 ends at 29, so a rectangle starting at
    // 29 is level and one starting at 30 is not.
    return a.top() <= b.bottom() && a.bottom() >= b.top();
}

QJsonObject place(const QRect &r)
{
    return {{QStringLiteral("x"), r.x()},
            {QStringLiteral("y"), r.y()},
            {QStringLiteral("width"), r.width()},
            {QStringLiteral("height"), r.height()}};
}

} // namespace

QJsonArray switchLabels()
{
    QJsonArray out;
    QMap<QString, int> ordinals;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        const QList<QWidget *> all = top->findChildren<QWidget *>();
        QList<const QWidget *> controls;
        QList<const QLabel *> labels;
        for (const QWidget *w : all) {
            if (!shown(w) || !w->isEnabled())
                continue;
            // findChildren() also descends into child dialogs, which are top-level widgets
            // themselves; the window test keeps their widgets from being listed twice.
            if (isControl(w) && w->window() == top)
                controls.append(w);
            else if (auto *l = qobject_cast<const QLabel *>(w);
                     l && l->window() == top && hasWords(plainLabelText(l)) && reached(l))
                labels.append(l);
        }
        for (const QWidget *w : std::as_const(controls)) {
            if (!w->inherits("qv::ToggleSwitch"))
                continue;
            // Counted before the reach test, so a covered switch still uses up its number: with
            // the first of three covered, the others report 1 and 2.
            const int ordinal = ordinals[w->objectName()]++;
            if (!reached(w))
                continue;
            const QRect s = globalRect(w);
            QJsonArray beside;
            for (const QLabel *l : std::as_const(labels)) {
                const QRect r = globalRect(l);
                if (!level(r, s) || r.right() >= s.left())
                    continue;
                bool between = false;
                for (const QWidget *c : std::as_const(controls)) {
                    const QRect rc = globalRect(c);
                    // Only a control wholly inside the gap separates the two. With a label ending
                    // at 99 and a switch starting at 200, a control over 120..160 blocks and one
                    // over 90..160 does not.
                    if (c != w && level(rc, s) && rc.left() > r.right() && rc.right() < s.left())
                        between = true;
                }
                if (between)
                    continue;
                QJsonObject label = place(r);
                label.insert(QStringLiteral("text"), plainLabelText(l));
                beside.append(label);
            }
            QJsonObject item = place(s);
            item.insert(QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()));
            item.insert(QStringLiteral("name"), w->objectName());
            item.insert(QStringLiteral("ordinal"), ordinal);
            item.insert(QStringLiteral("checked"), static_cast<const QAbstractButton *>(w)->isChecked());
            item.insert(QStringLiteral("labels"), beside);
            out.append(item);
        }
    }
    return out;
}

} // namespace qv::probe
