#pragma once

#include <QPushButton>
#include <QString>

namespace qv {

// The button looks of the style sheet. A plain QPushButton is the outlined button.
enum class ButtonVariant { Outlined, Text, Filled, Tonal, SheetItem };

void setButtonVariant(QPushButton *button, ButtonVariant variant);
QPushButton *makeButton(const QString &text, ButtonVariant variant, QWidget *parent = nullptr);

} // namespace qv
