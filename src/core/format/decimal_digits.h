#pragma once

#include <string>

namespace qv {

// The shortest decimal digits that read back as the same double: value = 0.d1d2...dn x 10^pointPos.
// All number texts of the format-code engine round on these digits, half away from zero at the
// first dropped digit, so 2.675 with two fraction digits is "2.68" (the binary value is below it,
// which is why printf says "2.67" and a spreadsheet user does not).
struct DecimalDigits {
    char digits[24] = {}; // '0'..'9', no leading zeros; count 0 for zero
    int count = 0;
    int pointPos = 0; // position of the decimal point relative to the first digit
    bool negative = false;

    static DecimalDigits of(double x); // x must be finite

    // Rounds to `fractionDigits` digits after the point (may be negative: tens, hundreds...).
    void roundToFraction(int fractionDigits);
    // Rounds to `significant` digits (>= 1).
    void roundToSignificant(int significant);
    // Moves the point: multiplies by 10^shift exactly.
    void shift(int shift)
    {
        if (count > 0)
            pointPos += shift;
    }
    bool isZero() const { return count == 0; }
};

// Text conversions of a double, all appending to `out` (ASCII). None allocate beyond `out`'s growth.
namespace decimal {

// Positional notation with exactly `fractionDigits` digits after the point, zero-padded on the left
// to at least `width` characters (printf "%0w.pf" on a non-negative value). No sign is written.
void appendFixedPadded(std::string &out, const DecimalDigits &magnitude, int fractionDigits, int width);

// One digit, ".", p digits, "E", sign and at least two exponent digits (printf "%.pE"); no "." when
// p is 0. No sign is written for the mantissa.
void appendScientific(std::string &out, const DecimalDigits &magnitude, int fractionDigits);

// Positional notation rounded to f fraction digits with the value's sign ("-0.000" keeps its sign);
// magnitudes of 10^21 and above in the shortest exponential form ("1e+21"); not finite values as
// "NaN", "Infinity", "-Infinity".
std::string fixed(double x, int fractionDigits);
// x rounded to p significant digits, trailing zeros kept; positional when the exponent e of the
// rounded value satisfies -6 <= e < p, else "d.ddde+x".
std::string precision(double x, int significant);
// "d.ddd" with f fraction digits, "e", sign and exponent without leading zeros ("1.23457e-7").
std::string exponential(double x, int fractionDigits);

// The same conversions on digits already made (finite values; the sign comes from `negative`).
void appendFixed(std::string &out, const DecimalDigits &digits, int fractionDigits);
void appendPrecision(std::string &out, const DecimalDigits &digits, int significant);
void appendExponential(std::string &out, const DecimalDigits &digits, int fractionDigits);
void appendPlain(std::string &out, const DecimalDigits &digits);

// The general text of a real number: the shortest round-trip form, a whole number keeping ".0",
// exponent form from 10^21 upward and below 10^-6 ("1e+21", "1.5e-7"), "NaN", "Infinity",
// "-Infinity", and "-0.0" for negative zero.
std::string plainNumberText(double x);

} // namespace decimal

} // namespace qv
