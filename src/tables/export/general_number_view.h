#pragma once

#include <string_view>

namespace qv {

// Room for every text generalNumberView() gives.
constexpr int kGeneralNumberRoom = 24;

// The General text of `x`, the very text generalNumberText() gives, made without its passes over a
// string for the numbers a table mostly holds (1 <= |x| < 10^9), in `room`; any other number's text
// is generalNumberText()'s own. Valid until the next call on this thread.
std::string_view generalNumberView(double x, char (&room)[kGeneralNumberRoom]);

} // namespace qv
