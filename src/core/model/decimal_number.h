#pragma once

#include <QStringView>

#include <optional>

namespace qv {

// Reads a decimal number with optional surrounding white space, sign, "Infinity" and "NaN";
// nullopt when the text is not one ("", "1,5", "0x10", "1e"). The one reading of number texts that
// formulas, filter values and their validation share.
std::optional<double> readDecimalNumber(QStringView text);

} // namespace qv
