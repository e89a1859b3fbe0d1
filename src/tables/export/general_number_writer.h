#pragma once

namespace qv {

// Room for every text writeGeneralNumber() writes.
constexpr int kGeneralNumberRoom = 24;

// Writes the General text of `x` at `out`, which has room for kGeneralNumberRoom bytes, and gives
// its end: the very text generalNumberText() gives, made without its passes over a string for the
// numbers a table mostly holds (1 <= |x| < 10^9); any other number's text is generalNumberText()'s own.
char *writeGeneralNumber(char *out, double x);

} // namespace qv
