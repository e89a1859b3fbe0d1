#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace qv {

// A style sheet for a button whose outline is a rounded rectangle of the given corner radius in
// every state, and whose background is `background` in every state (absent: the button keeps
// its normal background). Apply with QWidget::setStyleSheet.
QString roundedButtonStyle(double radius, std::optional<QColor> background = std::nullopt);

} // namespace qv
