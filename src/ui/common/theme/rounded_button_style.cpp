/*
 * Builds the sheet as one rule whose selector list names the plain button and its four states,
 * adding the background only when given.
 */
#include "ui/common/theme/rounded_button_style.h"

namespace qv {

QString roundedButtonStyle(double radius, std::optional<QColor> background)
{
    const QString r = QString::number(radius, 'f', 1);
    QString sheet = QStringLiteral("QPushButton, QPushButton:hover, QPushButton:pressed, QPushButton:focus, "
                                   "QPushButton:disabled { border-radius: %1px; ")
                        .arg(r);
    // HexArgb writes #AARRGGBB, so a translucent background keeps its alpha.
    if (background)
        sheet += QStringLiteral("background: %1; ").arg(background->name(QColor::HexArgb));
    sheet += QStringLiteral("}");
    return sheet;
}

} // namespace qv
