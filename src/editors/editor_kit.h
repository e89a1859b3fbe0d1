#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLayout;
class QPushButton;
class QVBoxLayout;

namespace qv {

class OutlinedField;

// Small pieces the stage editors and pickers share.

// A plain-text label in one of the style sheet's text styles ("body", "caption", "label", ...).
QLabel *editorText(const QString &text, QWidget *parent, const char *style = "body");
// Hides and later deletes every widget of `layout` (one may be the sender of the change being
// handled) and empties nested layouts.
void clearEditorLayout(QLayout *layout);
// A labelled, non-editable drop-down (object name `key`) with `entries`, showing `current`
// (-1: none). `chosen` gets the index of every choice the user makes, the shown entry included.
QWidget *labeledMenu(const QString &label, const QString &key, const QStringList &entries, int current,
                     std::function<void(int)> chosen, QWidget *parent);
// One row of an editor's list: title and optional subtitle (each red when told), a delete icon
// button at the end (when `onDelete`), the whole row tappable (when `onTap`). `outlined` draws it
// as an outlined card.
QWidget *editorListRow(const QString &key, const QString &title, bool titleRed, const QString &subtitle,
                       bool subtitleRed, std::function<void()> onTap, std::function<void()> onDelete, bool outlined,
                       QWidget *parent);
// A row with `title` at the start and a switch (object name `key`) at the end.
QWidget *editorSwitchRow(const QString &title, const QString &key, bool on, std::function<void(bool)> changed,
                         QWidget *parent);
// A grey hint centred in a box `share` times the window's height high.
QWidget *editorHintBox(const QString &text, double share, QWidget *parent);
// A field that takes digits only; every change leaving text stores the number, clamped to the
// 32-bit range (an emptied field keeps the previous number).
OutlinedField *digitsField(const QString &label, const QString &key, int value, std::function<void(int)> changed,
                           QWidget *parent);
// One entry of a picker list (object name `key`, property "picked" when checked): the title and a
// check mark (`checked`) or a forward arrow (`arrow`) at the end.
QPushButton *pickerListEntry(const QString &key, const QString &title, bool checked, bool arrow, QWidget *parent);
// Moves the keyboard focus away from the editor's fields.
void dropEditorFocus(QWidget *widget);

} // namespace qv
