#pragma once

#include <QString>

namespace qv {

// The significant digits a spreadsheet cell keeps of a number.
constexpr int kSpreadsheetDigits = 15;

// Room for every text writeGeneralNumber() and writeFullNumber() write.
constexpr int kGeneralNumberRoom = 24;

// Writes the General text of `x` at `out`, which has room for kGeneralNumberRoom bytes, and gives
// its end: the very text generalNumberText() gives, made without its passes over a string for the
// numbers a table mostly holds (1 <= |x| < 10^9); any other number's text is generalNumberText()'s own.
char *writeGeneralNumber(char *out, double x);

// Writes `x` with every digit a spreadsheet cell keeps, the way a number without a format of its own
// goes into a CSV file: its shortest digits rounded to 15 significant ones (half away from zero, as
// the format codes round, so the binary noise of 0.1 + 0.2 is gone: "0.3"), without trailing zeros.
// Positional while the rounded value's decimal exponent e is -4 <= e < 15 ("118613625549.71",
// "123456789012345", "0.000123"), else one digit before the point and an exponent of at least two
// digits ("1E+15", "1.5E-05", "1E-20"), as printf's "%.15G" lays it out. "0" for both zeros; a
// value that is not finite as generalNumberText() gives it. Needs kGeneralNumberRoom bytes at `out`
// and gives the text's end.
char *writeFullNumber(char *out, double x);
QString fullNumberText(double x);

} // namespace qv
