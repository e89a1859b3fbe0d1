/*
 * Creates the program's push and icon buttons, and marks push buttons with a "variant" property
 * for the style sheet to match.
 */
#include "ui/common/kit/button_variants.h"

#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QStyle>

namespace qv {

QString controlText(const QString &userText)
{
    // "A&B" becomes "A&&B"; a second pass would double the marks again, so apply it once.
    QString text = userText;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setButtonVariant(QPushButton *button, ButtonVariant variant)
{
    // Indexed by the enum's value, so the order must match ButtonVariant and a new variant needs
    // its name at the same place.
    static const char *const names[] = {"outlined", "text", "filled", "tonal", "sheetItem"};
    button->setProperty("variant", QString::fromLatin1(names[int(variant)]));
    button->setCursor(Qt::PointingHandCursor);
    // A property change does not restyle by itself.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

QPushButton *makeButton(const QString &text, ButtonVariant variant, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Otherwise Enter in a dialog could press this button.
    button->setAutoDefault(false);
    setButtonVariant(button, variant);
    return button;
}

} // namespace qv

namespace qv {

QToolButton *makeIconButton(char16_t glyph, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(icons::glyph(glyph));
    button->setFont(iconFont(22));
    button->setToolTip(toolTip);
    // The glyph itself means nothing to a screen reader.
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    return button;
}

} // namespace qv
