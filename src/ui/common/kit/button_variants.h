#pragma once

#include <QPushButton>
#include <QString>
#include <QToolButton>

namespace qv {

// The button looks of the style sheet. A plain QPushButton is the outlined button.
enum class ButtonVariant { Outlined, Text, Filled, Tonal, SheetItem };

// A text the user wrote (a pipeline, stage, table, sheet, file or column name, a sample) as a
// button, tab, menu entry or check box takes it: each "&" doubled, so that it shows as typed and
// never becomes a shortcut mark. Texts of the program itself are written for the control already.
QString controlText(const QString &userText);

void setButtonVariant(QPushButton *button, ButtonVariant variant);
QPushButton *makeButton(const QString &text, ButtonVariant variant, QWidget *parent = nullptr);
// A round button showing one glyph of the icon font (see material_icons.h).
QToolButton *makeIconButton(char16_t glyph, const QString &toolTip, QWidget *parent = nullptr);

} // namespace qv
