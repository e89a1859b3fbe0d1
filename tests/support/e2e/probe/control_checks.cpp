/*
 * Takes a snapshot of the application's live widgets as JSON, for comparing one moment with
 * another. Three of the four lists share one walk over the top-level windows and their
 * descendants, then filter it by widget type, visibility or own colours; the palette list asks the
 * application alone. Nothing is kept between calls, so each reflects the widgets as they stand,
 * and as with other widget code the calls belong on the GUI thread.
 */
#include "control_checks.h"

#include "own_colours.h"
#include "widget_text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonObject>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QWindow>

namespace qv::probe {

namespace {

// Not unique: two unnamed sliders both give "QSlider ''". Where widgets must be told apart, the
// callers add the address.
QString named(const QWidget *w)
{
    return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Every widget of every top-level window, in tree order.
QList<QWidget *> allWidgets()
{
    QList<QWidget *> out;
    // Hidden windows are included too, so a caller that wants only what is on screen has to test
    // visibility itself.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        out << top;
        out << top->findChildren<QWidget *>();
    }
    return out;
}

QString shownValue(const QWidget *w)
{
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->currentText();
    if (auto *slider = qobject_cast<const QAbstractSlider *>(w))
        return QString::number(slider->value());
    // The text as displayed, prefix and suffix included: a value of 5 with the suffix " px" gives
    // "5 px".
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return spin->text();
    return {};
}

} // namespace

QJsonArray controlStates()
{
    QJsonArray out;
    for (const QWidget *w : allWidgets()) {
        // A scroll bar is a QAbstractSlider too, so it has to be excluded by name.
        const bool control = qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
            || (qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w));
        // One scrolled out of sight stays in the list (not hit), so that the list keeps its order
        // while the wheel scrolls the page.
        if (!control || !w->isVisible() || !w->window()->isVisible())
            continue;
        // The handle is null until the window has been created natively; the ratio then falls back
        // to 1.
        const QWindow *handle = w->window()->windowHandle();
        const qreal ratio = handle ? handle->devicePixelRatio() : 1.0;
        const QPoint centre = w->mapToGlobal(w->rect().center());
        // Null when none of the application's widgets lies there. A child under the point counts
        // as a hit as well, such as the line edit inside an editable combo box.
        const QWidget *under = QApplication::widgetAt(centre);
        QJsonObject o{
            {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
            {QStringLiteral("name"), w->objectName()},
            {QStringLiteral("value"), shownValue(w)},
            {QStringLiteral("focused"), w->hasFocus()},
            {QStringLiteral("hit"), under && (under == w || w->isAncestorOf(under))},
            {QStringLiteral("x"), qRound(centre.x() * ratio)},
            {QStringLiteral("y"), qRound(centre.y() * ratio)},
            {QStringLiteral("area"), QString()},
        };
        // Stops at the nearest scroll area, so with nested areas the outer ones go unreported.
        // Without one, "area" stays empty and the two scroll keys are absent.
        for (const QWidget *up = w->parentWidget(); up; up = up->parentWidget()) {
            if (auto *area = qobject_cast<const QAbstractScrollArea *>(up)) {
                o.insert(QStringLiteral("area"),
                         named(area) + QStringLiteral(" @") + QString::number(quintptr(area), 16));
                o.insert(QStringLiteral("scroll"), area->verticalScrollBar()->value());
                o.insert(QStringLiteral("scrollMax"), area->verticalScrollBar()->maximum());
                break;
            }
        }
        out.append(o);
    }
    return out;
}

QJsonArray ownColourList()
{
    QJsonArray out;
    for (const QWidget *w : allWidgets()) {
        const QSet<QRgb> colours = ownColours(w);
        if (colours.isEmpty())
            continue;
        QJsonArray names;
        // A QSet has no fixed order, so compare these names as a set. Alpha is dropped: 0x80ff0000
        // becomes "#ff0000".
        for (QRgb rgb : colours)
            names.append(QColor(rgb).name());
        out.append(QJsonObject{{QStringLiteral("widget"), named(w)},
                               {QStringLiteral("id"), QString::number(quintptr(w), 16)},
                               {QStringLiteral("colours"), names}});
    }
    return out;
}

QJsonArray shownControlTexts()
{
    QJsonArray out;
    const auto add = [&out](const QWidget *w, const QString &text) {
        // Leaves out icon-only buttons and menu separators without text.
        if (!text.isEmpty())
            out.append(
                QJsonObject{{QStringLiteral("widget"), named(w)}, {QStringLiteral("shown"), withoutMnemonic(text)}});
    };
    for (const QWidget *w : allWidgets()) {
        // The program's own buttons draw their text themselves, as it is; Qt's take "&" as a mark.
        if (QByteArray(w->metaObject()->className()).contains("::"))
            continue;
        if (auto *button = qobject_cast<const QAbstractButton *>(w))
            add(w, button->text());
        else if (auto *bar = qobject_cast<const QTabBar *>(w))
            for (int i = 0; i < bar->count(); ++i)
                add(w, bar->tabText(i));
        else if (auto *box = qobject_cast<const QGroupBox *>(w); box && box->isCheckable())
            add(w, box->title());
        // A submenu's title is listed with its parent menu, its entries with the submenu's own
        // widget.
        if (qobject_cast<const QMenu *>(w))
            for (const QAction *action : w->actions())
                add(w, action->text());
    }
    return out;
}

QJsonArray paletteColours()
{
    // The application-wide palette; one set on a single widget does not show here.
    const QPalette palette = QApplication::palette();
    return {QJsonObject{{QStringLiteral("role"), QStringLiteral("window")},
                        {QStringLiteral("colour"), palette.color(QPalette::Window).name()}},
            QJsonObject{{QStringLiteral("role"), QStringLiteral("text")},
                        {QStringLiteral("colour"), palette.color(QPalette::WindowText).name()}}};
}

} // namespace qv::probe
