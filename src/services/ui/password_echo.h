#pragma once

#include <QLineEdit>

namespace qv {

// Obscures the field's text, each character drawn as U+2022, keeping the field's own style.
inline void obscureWithBullets(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(edit->styleSheet() + QStringLiteral(" QLineEdit { lineedit-password-character: 8226; }"));
}

} // namespace qv
