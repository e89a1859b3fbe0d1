/*
 * Pins down how formula values print, convert to other kinds, compare and sort. Most tests walk a
 * table of cases and check both halves of a conversion: whether it succeeded, and the optional
 * result, which can be missing even on success. Tests that touch dates switch the process's time
 * zone through ZoneScope, since local date-times must keep their wall clock wherever they are
 * read.
 */
#include "core/table/formula_value.h"

#include <gtest/gtest.h>

#include "core/datetime/civil_time.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace qv;

namespace {

// NaN is unequal to itself, so an expected NaN cannot be checked with EXPECT_EQ; those checks use
// isnan or the printed text.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

FormulaValue txt(const char *s)
{
    return FormulaValue::text(QString::fromUtf8(s));
}

// Runs a test body with the process's default time zone set to `zone`.
class ZoneScope {
public:
    // The member initializer saves the current zone before the body replaces it. The zone is
    // shared by the whole process, so the destructor has to put it back, which also happens when a
    // failed ASSERT leaves the test early.
    explicit ZoneScope(const char *zone) : m_saved(localTimeZoneId()) { setLocalTimeZone(QString::fromLatin1(zone)); }
    ~ZoneScope() { setLocalTimeZone(m_saved); }

private:
    QString m_saved;
};

} // namespace

TEST(FormulaValue, PlainTextAndToTextOfEveryKind)
{
    ZoneScope zone("UTC");
    // Date-times count microseconds, hence the second factor. Adding 1500 below gives 1 ms and 500
    // µs, printed with six fraction digits as .001500, where whole milliseconds print three.
    const std::int64_t jan2022 = 1640995200LL * 1000000LL; // 2022-01-01T00:00:00Z
    struct Case {
        FormulaValue value;
        // plainText keeps a real recognizable as one: 1.0 prints as "1.0" where the integer would
        // be "1". Exponents begin at 1e21 and below 0.000001, so 1e-7 is written with one.
        const char *plain;
        const char *text; // nullptr: toText gives the empty result
    } cases[] = {
        {FormulaValue(), "null", nullptr},
        {FormulaValue::boolean(false), "false", "FALSE"},
        {FormulaValue::integer(-42), "-42", "-42"},
        {FormulaValue::real(1.0), "1.0", "1"},
        {FormulaValue::real(100.5), "100.5", "100.5"},
        {FormulaValue::real(-0.0), "-0.0", "-0"},
        {FormulaValue::real(1e21), "1e+21", "1e+21"},
        {FormulaValue::real(123456789012345680000.0), "123456789012345680000.0", "123456789012345680000"},
        {FormulaValue::real(0.000001), "0.000001", "0.000001"},
        {FormulaValue::real(0.0000001), "1e-7", "1e-7"},
        {FormulaValue::real(1.5e-7), "1.5e-7", "1.5e-7"},
        {FormulaValue::real(0.1 + 0.2), "0.30000000000000004", "0.30000000000000004"},
        {FormulaValue::real(kNaN), "NaN", "NaN"},
        {FormulaValue::real(-kInf), "-Infinity", "-Infinity"},
        {txt("a b"), "a b", "a b"},
        {FormulaValue::dateTime(jan2022), "2022-01-01 00:00:00.000", "2022-01-01 00:00:00.000"},
        {FormulaValue::dateTime(jan2022 + 1500, true), "2022-01-01 00:00:00.001500Z", "2022-01-01 00:00:00.001500Z"},
        {FormulaValue::dateTime(-62198755200LL * 1000000LL, true), "-0001-01-01 00:00:00.000Z",
         "-0001-01-01 00:00:00.000Z"},
        {FormulaValue::list({FormulaValue::real(1.0), FormulaValue(), txt("a"), FormulaValue::boolean(true)}),
         "[1.0, null, a, true]", "1,a,TRUE"},
        {FormulaValue::list(
             {FormulaValue::list({FormulaValue::real(1.0), FormulaValue::real(2.0)}), FormulaValue::real(3.0)}),
         "[[1.0, 2.0], 3.0]", "1,2,3"},
        {FormulaValue::map(
             {{QStringLiteral("k"), FormulaValue::integer(1)}, {QStringLiteral("l"), FormulaValue::list({})}}),
         "{k: 1, l: []}", "{k: 1, l: []}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(plainText(c.value), QString::fromUtf8(c.plain));
        // Here toText differs from plainText: booleans turn to upper case, whole reals lose their
        // ".0", and lists are flattened and joined by commas without their empty items, so [[1.0,
        // 2.0], 3.0] becomes "1,2,3". An empty value still converts successfully, only without a
        // result.
        const Conversion<QString> t = c.value.toText();
        EXPECT_TRUE(t.ok);
        if (c.text)
            EXPECT_EQ(t.value, QString::fromUtf8(c.text));
        else
            EXPECT_FALSE(t.value.has_value());
    }
}

TEST(FormulaValue, LocalDateTimesShowTheirWallClockInEveryZone)
{
    // Passing false makes these wall-clock times, computed before any zone is set and then reused
    // in all of them.
    const std::int64_t summer = *civilToMicros({2022, 6, 25, 14, 0, 0, 0}, false);
    const std::int64_t winter = *civilToMicros({2021, 12, 26, 13, 0, 0, 0}, false);
    struct Case {
        const char *zone;
        std::int64_t wall;
        CivilDateTime instant; // in UTC
    } cases[] = {
        {"Europe/Berlin", summer, {2022, 6, 25, 12, 0, 0, 0}},
        {"Europe/Berlin", winter, {2021, 12, 26, 12, 0, 0, 0}},
        {"America/New_York", summer, {2022, 6, 25, 18, 0, 0, 0}},
        {"America/New_York", winter, {2021, 12, 26, 18, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        ZoneScope zone(c.zone);
        const char *plain = c.wall == summer ? "2022-06-25 14:00:00.000" : "2021-12-26 13:00:00.000";
        EXPECT_EQ(plainText(FormulaValue::dateTime(c.wall)), QString::fromUtf8(plain)) << c.zone;
        // Only here does the zone matter: 14:00 in June is 12:00 UTC in Berlin, two hours ahead,
        // but 18:00 UTC in New York, four hours behind. The winter rows use the one and five hour
        // offsets.
        EXPECT_EQ(instantOf(c.wall, false), *civilToMicros(c.instant, true)) << c.zone;
        EXPECT_EQ(plainText(FormulaValue::dateTime(c.wall, true)).right(1), QStringLiteral("Z"));
    }
}

TEST(FormulaValue, ToBool)
{
    struct Case {
        FormulaValue value;
        bool ok;
        // A missing result means an empty value when ok is true and a failed conversion when ok is
        // false.
        std::optional<bool> result;
    } cases[] = {
        {txt("true"), true, true},
        {txt("False"), true, false},
        {txt("TRUE"), true, true},
        {txt("yes"), false, {}},
        {txt("1"), false, {}},
        {txt(""), false, {}},
        {txt(" true"), false, {}},
        {txt("falſe"), true, false},
        {FormulaValue::real(kNaN), true, true},
        {FormulaValue::real(-0.0), true, false},
        {FormulaValue::integer(0), true, false},
        {FormulaValue::integer(-3), true, true},
        {FormulaValue(), true, {}},
        {FormulaValue::dateTime(0), false, {}},
        {FormulaValue::list({}), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(plainText(c.value).toStdString());
        // Texts match "true" and "false" whatever their case, by Unicode folding, so the long s in
        // "falſe" counts as an s. Blanks are not trimmed, and numeric texts such as "1" fail
        // although the integer would convert. Among numbers only zero of either sign is false,
        // which makes NaN true.
        const Conversion<bool> b = c.value.toBool();
        EXPECT_EQ(b.ok, c.ok);
        EXPECT_EQ(b.value, c.result);
    }
}

TEST(FormulaValue, ToNumber)
{
    struct Case {
        FormulaValue value;
        bool ok;
        std::optional<double> result;
    } cases[] = {
        {txt(" 12 "), true, 12.0},
        {txt("3.5"), true, 3.5},
        {txt("1."), true, 1.0},
        {txt(".5"), true, 0.5},
        {txt("-2e3"), true, -2000.0},
        {txt("+1E+2"), true, 100.0},
        {txt("\t\u00a07\u2003\ufeff"), true, 7.0},
        {txt("-Infinity"), true, -kInf},
        {txt("1e400"), true, kInf},
        {txt("1e-400"), true, 0.0},
        {txt(""), false, {}},
        {txt("1,5"), false, {}},
        {txt("0x10"), false, {}},
        {txt("1e"), false, {}},
        {txt("."), false, {}},
        {txt("infinity"), false, {}},
        {txt("1 2"), false, {}},
        {FormulaValue::boolean(true), true, 1.0},
        {FormulaValue::integer(7), true, 7.0},
        {FormulaValue(), true, {}},
        {FormulaValue::dateTime(0), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(plainText(c.value).toStdString());
        // Surrounding blanks are dropped, including the no-break space, the em space and the byte
        // order mark. A digit may be missing on one side of the point but not on both, and an
        // exponent needs digits. Values out of range still succeed: 1e400 becomes infinity and
        // 1e-400 becomes 0.
        const Conversion<double> n = c.value.toNumber();
        EXPECT_EQ(n.ok, c.ok);
        EXPECT_EQ(n.value, c.result);
    }
    // Kept out of the table because EXPECT_EQ would fail on two NaNs.
    const Conversion<double> nan = txt("NaN").toNumber();
    ASSERT_TRUE(nan.ok && nan.value);
    EXPECT_TRUE(std::isnan(*nan.value));
}

TEST(FormulaValue, ListConversionsDropWhatDoesNotConvert)
{
    const FormulaValue inner = FormulaValue::list({FormulaValue::real(1.0), FormulaValue::real(2.0)});
    const FormulaValue mixed = FormulaValue::list({FormulaValue::real(1.0), txt("2"), txt("x"), FormulaValue(),
                                                   FormulaValue::boolean(true), inner, FormulaValue::list({})});
    // "2" converts and true counts as 1, while "x", the empty value and both inner lists drop out,
    // leaving 1, 2, 1.
    EXPECT_EQ(mixed.toNumberList(), (std::vector<double>{1.0, 2.0, 1.0}));
    // As texts more items survive: "x" stays and the inner list joins to "1,2". The empty value
    // and the empty list have no text and are left out.
    EXPECT_EQ(mixed.toTextList(), (QStringList{"1", "2", "x", "TRUE", "1,2"}));
    // A value that is not a list gives an empty list; it is neither split at its comma nor wrapped
    // as a single item.
    EXPECT_TRUE(txt("1,2").toTextList().isEmpty());
    EXPECT_TRUE(FormulaValue::real(1).toNumberList().empty());
}

TEST(FormulaValue, EqualityKeepsKindsAndListIdentity)
{
    const FormulaValue list = FormulaValue::list({FormulaValue::integer(1)});
    const FormulaValue sameItems = FormulaValue::list({FormulaValue::integer(1)});
    EXPECT_TRUE(valuesEqual(FormulaValue::integer(1), FormulaValue::real(1.0)));
    EXPECT_FALSE(valuesEqual(txt("1"), FormulaValue::real(1.0)));
    EXPECT_TRUE(valuesEqual(FormulaValue(), FormulaValue()));
    EXPECT_FALSE(valuesEqual(FormulaValue(), txt("")));
    EXPECT_TRUE(valuesEqual(list, list));
    // Lists are equal only when they are the same list, so equal items in a separately built one
    // do not count.
    EXPECT_FALSE(valuesEqual(list, sameItems));
    // The same microsecond count means different things as UTC and as wall-clock time, so the flag
    // takes part in the comparison.
    EXPECT_FALSE(valuesEqual(FormulaValue::dateTime(5, true), FormulaValue::dateTime(5, false)));
    EXPECT_TRUE(valuesEqual(FormulaValue::dateTime(5), FormulaValue::dateTime(5)));
    EXPECT_FALSE(valuesEqual(FormulaValue::real(kNaN), FormulaValue::real(kNaN)));
    // Integers and reals stay apart as kinds.
    EXPECT_TRUE(FormulaValue::integer(1).isInteger());
    EXPECT_FALSE(FormulaValue::real(1).isInteger());
}

TEST(FormulaValue, MedianOf)
{
    struct Case {
        std::vector<double> in;
        std::optional<double> median;
    } cases[] = {
        {{3, 1, 2}, 2.0}, {{4, 1, 3, 2}, 2.5}, {{5}, 5.0}, {{}, std::nullopt}, {{kNaN, 1, 2}, 2.0},
    };
    // The cases are not const because medianOf reorders the vector it is given. An even count
    // averages the middle two: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5. NaN sorts last, so NaN, 1, 2
    // has the median 2.
    for (Case &c : cases)
        EXPECT_EQ(medianOf(c.in), c.median);
    // Negative zero must sort before positive zero, an order a plain < would not give because it
    // treats them as equal.
    std::vector<double> zeros{0.0, -0.0};
    medianOf(zeros);
    EXPECT_TRUE(std::signbit(zeros[0]));
}

TEST(FormulaValue, ToDateReadsTextsWithTheTemplate)
{
    // The expected texts are the same for all three zones, so reading a text must not shift it by
    // the local offset.
    for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        ZoneScope scope(zone);
        SCOPED_TRACE(zone);
        struct Case {
            FormulaValue value;
            const char *dateTemplate;
            bool ok;
            const char *plain; // nullptr: empty result
        } cases[] = {
            {txt("2022-03-04T05:06:07"), "", true, "2022-03-04 05:06:07.000"},
            {txt("2022-03-04T05:06:07Z"), "", true, "2022-03-04 05:06:07.000"},
            {txt("2022-03-27T02:30:00"), "", true, nullptr}, // skipped by the spring change in Berlin, still read
            {txt("2022-03-04"), "", false, nullptr},
            {txt("04.03.2022"), "{::dd}.{::MM}.{::yyyy}", true, "2022-03-04 00:00:00.000"},
            {txt("x"), "", false, nullptr},
            {FormulaValue::real(5), "", false, nullptr},
            {FormulaValue(), "", true, nullptr},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(plainText(c.value).toStdString());
            // With an empty template a text needs its time part, so "2022-03-04" alone fails. A
            // template can read a date on its own, which then falls on midnight.
            const Conversion<FormulaDateTime> d = c.value.toDate(QString::fromUtf8(c.dateTemplate));
            EXPECT_EQ(d.ok, c.ok);
            if (c.plain) {
                ASSERT_TRUE(d.value);
                // A trailing Z in the text does not make the result UTC; its digits are taken as
                // wall-clock time.
                EXPECT_FALSE(d.value->utc);
                EXPECT_EQ(plainText(FormulaValue::dateTime(*d.value)), QString::fromUtf8(c.plain));
            }
        }
        // A value that is already a date-time passes through unchanged, UTC flag included.
        const FormulaDateTime stamp{123456789, true};
        EXPECT_EQ(FormulaValue::dateTime(stamp).toDate().value, stamp);
    }
}
