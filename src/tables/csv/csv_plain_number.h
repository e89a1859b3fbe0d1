#pragma once

#include <QUtf8StringView>

#include <optional>

namespace qv {

// The number of a CSV field of the plain shape most number columns hold: an optional sign, at most
// 15 digits in all and an optional decimal point ("-12.50", "7", ".5", "3."), nothing around them.
// Both the digits as an integer and the power of ten are exact doubles then, so one division gives
// the correctly rounded value, the same as the general decimal reader gives. None for any other
// text, which the general reader then decides.
std::optional<double> readPlainDecimal(QUtf8StringView field);

} // namespace qv
