#pragma once

#include <QString>

#include <string>

namespace qv {

// The spreadsheet "General" number format: a number in at most about eleven characters, the way a
// cell shows it by default ("1234.5", "0.333333333", "1.23457E+11", "1E-20").
QString formatGeneralNumber(double x);
// The same text in ASCII, in a buffer of the calling thread that the next call reuses (writers that
// put millions of numbers into one file make no string per number).
const std::string &generalNumberText(double x);

// Helpers of the General format, on ASCII number texts.
QString stripTrailingZeros(const QString &text); // "1.2500" -> "1.25", "3.000" -> "3"
QString normalizeExponent(const QString &text);  // "1.50000E+5" -> "1.5E+05"
QString formatGeneralMidRange(double x);
QString formatGeneralWideRange(double x);

} // namespace qv
