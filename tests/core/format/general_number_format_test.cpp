/*
 * Pins the text a number gets in a cell without a format of its own, comparing whole strings. The
 * first test sends doubles from tiny to huge, with both zeros, NaN and the infinities, through
 * formatGeneralNumber. The second calls the trimming, exponent and range helpers directly, so a
 * failure there shows which step changed.
 */
#include "core/format/general_number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

// The rows sit on both sides of the switch to exponents: 99999999999 keeps its digits, 1e11
// becomes 1E+11. With eleven integer digits the fraction is dropped and not rounded, so
// 12345678901.5 gives 12345678901.
TEST(GeneralNumberFormat, WritesNumbersTheWayACellShowsThem)
{
    const struct {
        double x;
        const char *expected;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1234.5, "1234.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333"},
        {2.0 / 3, "0.666666667"},
        {0.00001234, "0.00001234"},
        {0.0001234, "0.0001234"},
        {3.14159265358979, "3.141592654"},
        {123456789.123456, "123456789.1"},
        {-1234.5678, "-1234.5678"},
        {1000, "1000"},
        {1e10, "10000000000"},
        {12345678901.5, "12345678901"},
        {-12345678901.5, "-12345678901"},
        {99999999999, "99999999999"},
        {1e11, "1E+11"},
        {123456789012, "1.23457E+11"},
        {1234567890123, "1.23457E+12"},
        {1e15, "1E+15"},
        {1e21, "1E+21"},
        {1.5e-12, "1.5E-12"},
        {1e-20, "1E-20"},
        {-1e-20, "-1E-20"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INFINITY"},
        {-std::numeric_limits<double>::infinity(), "-INFINITY"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatGeneralNumber(c.x).toStdString(), c.expected) << c.x;
}

TEST(GeneralNumberFormat, Helpers)
{
    EXPECT_EQ(stripTrailingZeros(QStringLiteral("1.2500")), QStringLiteral("1.25"));
    EXPECT_EQ(stripTrailingZeros(QStringLiteral("3.000")), QStringLiteral("3"));
    // The sign survives trimming, so a minus zero has to be dealt with outside this helper.
    EXPECT_EQ(stripTrailingZeros(QStringLiteral("-0.000")), QStringLiteral("-0"));
    EXPECT_EQ(stripTrailingZeros(QStringLiteral("1.5E-12")), QStringLiteral("1.5E-12"));
    EXPECT_EQ(stripTrailingZeros(QStringLiteral("100")), QStringLiteral("100"));
    EXPECT_EQ(normalizeExponent(QStringLiteral("1.50000E+5")), QStringLiteral("1.5E+05"));
    EXPECT_EQ(normalizeExponent(QStringLiteral("1.00000E-7")), QStringLiteral("1E-07"));
    // Only an upper-case E is rewritten; text with a lower-case e passes through untouched.
    EXPECT_EQ(normalizeExponent(QStringLiteral("1.5e+5")), QStringLiteral("1.5e+5"));
    EXPECT_EQ(formatGeneralMidRange(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(formatGeneralMidRange(123456789.123456), QStringLiteral("123456789.1"));
    // This differs from the 0.333333333 that formatGeneralNumber gives for the same number.
    EXPECT_EQ(formatGeneralMidRange(1.0 / 3), QStringLiteral("3.33333e-1"));
    EXPECT_EQ(formatGeneralWideRange(100000000000.0), QStringLiteral("1.00000e+11"));
    EXPECT_EQ(formatGeneralWideRange(1.5e-12), QStringLiteral("1.50000e-12"));
    EXPECT_EQ(formatGeneralWideRange(1e21), QStringLiteral("1e+21"));
}
