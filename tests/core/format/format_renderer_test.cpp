/*
 * Checks how a typed value is rendered through a format code, from the choice of a section to the
 * final text. Most tests are tables given to expectAll, which demands a result without error and
 * the exact text. The cell type takes part along with the value, so one number can come out
 * formatted or as plain text. Two tests enter below formatWithFormatCode and fill a
 * FormatRenderState by hand; the sections and the cell type must be in place before
 * renderDateTimeSection or selectSection is called.
 */
#include "core/format/format_code.h"
#include "core/format/format_renderer.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;

namespace {

FormatValue real(double v)
{
    return FormatValue::ofReal(v);
}
FormatValue integer(qint64 v)
{
    return FormatValue::ofInteger(v);
}
FormatValue text(const char *v)
{
    return FormatValue::ofText(QString::fromUtf8(v));
}
FormatValue dateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return FormatValue::ofDateTime(CivilDateTime{y, mo, d, h, mi, s, us});
}

// Value and cell type are set separately because they may disagree: "0.00" shows the real 1.5 as
// "1.5" in a string cell, since the type sends it down the text path.
struct RenderCase {
    const char *code;
    FormatValue value;
    CellType type;
    const char *expected;
};

// EXPECT is used instead of ASSERT, so one failing row does not hide the rows after it.
void expectAll(std::initializer_list<RenderCase> cases)
{
    for (const RenderCase &c : cases) {
        const FormatResult r = formatWithFormatCode(c.value, QString::fromUtf8(c.code), c.type);
        EXPECT_TRUE(r.ok()) << c.code << ": " << r.error.toStdString();
        EXPECT_EQ(r.text.toStdString(), c.expected) << c.code << " of " << plainTextOf(c.value).toStdString();
    }
}

using Fraction = std::pair<std::int64_t, std::int64_t>;
constexpr CellType N = CellType::number;
constexpr CellType D = CellType::date;
constexpr CellType S = CellType::sharedString;

} // namespace

TEST(FormatRenderer, GeneralShortcut)
{
    // The word matches in any case, and the value decides the text even in a string cell: a third
    // still comes out with nine decimals. A boolean gives "TRUE" here but "false" in lower case
    // under "0.00" below.
    expectAll({
        {"general", real(1234.5), N, "1234.5"},
        {"GENERAL", integer(7), N, "7"},
        {"General", FormatValue::ofBoolean(true), N, "TRUE"},
        {"general", dateTime(2024, 1, 31), D, "1/31/24"},
        {"general", text("abc"), S, "abc"},
        {"General", real(1.0 / 3), S, "0.333333333"},
        // Only the bare word takes the shortcut.
        {" General", real(1.5), N, "1.5"},
    });
}

TEST(FormatRenderer, NumberPlaceholdersAndRounding)
{
    // A "#" digit is optional, yet the integer part is not left empty: "#" of 0 gives "0". "0.##"
    // of 100 keeps one decimal, "100.0". The dash inside "00-00" is not shown. A negative value is
    // rounded by its magnitude and gets its sign afterwards, so -1234.5 becomes 1,235 and then
    // "-1,235".
    expectAll({
        {"0.00", real(1234.567), N, "1234.57"},
        {"#,##0.00", real(1234.567), N, "1,234.57"},
        {"#,##0.00", real(0.5), N, "0.50"},
        {"#,##0.00", real(1234567.891), N, "1,234,567.89"},
        {"0000", integer(12), N, "0012"},
        {"#", integer(0), N, "0"},
        {"0.0", real(100), N, "100.0"},
        {"0.##", real(100), N, "100.0"},
        {"0.##", real(1.23456), N, "1.23"},
        {"###.##", real(12.3), N, "12.3"},
        // Half away from zero on the shortest digits, not on the binary value.
        {"0.00", real(2.675), N, "2.68"},
        {"0.00", real(1.005), N, "1.01"},
        {"0", real(0.5), N, "1"},
        {"#,##0", real(-1234.5), N, "-1,235"},
        // Widths come from positional digits, never from the exponent form of tiny or huge values.
        {"0.00", real(1e-7), N, "0.00"},
        {"#", real(1e-7), N, "0"},
        {"0.00", real(1e21), N, "1000000000000000000000.00"},
        {"\"Total: \"0.0", real(3), N, "Total: 3.0"},
        {"#,##0.00 \"kg\"", real(1234.5), N, "1,234.50 kg"},
        {"00-00", integer(1234), N, "1234"},
        {"$#,##0.00", real(5), N, "$5.00"},
        {"[$€-407]#,##0.00", real(1234.5), N, "€1,234.50"},
        {"[Red]0.0", real(1.25), N, "1.3"},
    });
}

TEST(FormatRenderer, SectionsAndSigns)
{
    // A section for negative numbers receives the magnitude, so -5 under "0;(0)" shows "(5)"
    // without a minus. In "0;@" the second section belongs to text, so -5 uses the first and keeps
    // its minus. An empty zero section shows nothing at all. Text under a code without a text
    // section passes through as it is. Five sections parse to none, and the value is then shown
    // plainly, the real 1 as "1.0".
    expectAll({
        {"0;(0)", real(-5), N, "(5)"},
        {"0;-0;\"zero\"", real(0), N, "zero"},
        {"#,##0.00;[Red](#,##0.00)", real(-1234.5), N, "(1,234.50)"},
        {"0;@", real(-5), N, "-5"},
        {"0;-0;;@", real(0), N, ""},
        {"0;-0;;@", text("abc"), N, "abc"},
        {"0;-0;;\"<\"@\">\"", text("x"), S, "<x>"},
        // A quoted bracket is shown once, whichever bracket rule it meets.
        {"\"[\"@\"]\"", text("x"), S, "[x]"},
        {"# ?\?/100", real(0.285), N, "0 29/100"},
        {"0.00", text("abc"), N, "abc"},
        {"0.00", real(1.5), S, "1.5"},
        {"@", text("abc"), S, "abc"},
        {"\"Name: \"@", text("abc"), S, "Name: abc"},
        {"0.00", FormatValue::ofBoolean(false), N, "false"},
        {"0.00", FormatValue(), N, "null"},
        {"0.00", real(std::numeric_limits<double>::quiet_NaN()), N, "NaN"},
        {"0.00", real(-std::numeric_limits<double>::infinity()), N, "-Infinity"},
        {"0;0;0;0;0", real(1), N, "1.0"},
        {"", integer(5), N, "5"},
    });
}

// The percent sign scales by 100 wherever it stands, so "%0" of 0.5 gives "50%". Of the exponent
// codes here "E+00" takes effect, while "E+0" and "E+000" show the plain value. The digit switches
// are matched with their case, so [dbnum1] changes nothing. A condition such as [>=100] adds
// nothing to the text.
TEST(FormatRenderer, PercentExponentFractionSwitch)
{
    // With a fixed denominator the remainder is scaled and rounded: 1.3 in sixteenths is 0.3 * 16
    // = 4.8, hence 5/16. For 2.9 in quarters 0.9 * 4 = 3.6 rounds to 4, a whole, which moves into
    // the integer part and leaves "3 0/4". A zero remainder is still written out, as "0/1" or
    // "0/4".
    expectAll({
        {"0%", real(0.1234), N, "12%"},
        {"%0", real(0.5), N, "50%"},
        {"#,##0%", real(1234.567), N, "123,457%"},
        {"0%", real(0.285), N, "29%"},
        {"0.00E+00", real(1234.5), N, "1.23E+03"},
        {"0.00E+00", real(0.000123), N, "1.23E-04"},
        {"0.0E+0", real(1234.5), N, "1234.5"},
        {"0.0E+000", real(1234.5), N, "1234.5"},
        {"# ?/?", real(1.25), N, "1 1/4"},
        {"# ?/?", real(0.5), N, "0 1/2"},
        {"# ?/?", integer(2), N, "2 0/1"},
        {"# ?/16", real(1.3), N, "1 5/16"},
        {"# ?\?/?\?", real(0.3333), N, "0 1/3"},
        {"# ?/?", real(-1.25), N, "-1 1/4"},
        // Without an integer part the fraction is improper; a fraction rounding to a whole carries.
        {"?/?", real(1.25), N, "5/4"},
        {"# ?/?", real(1.99), N, "2 0/1"},
        {"# ?/4", real(2.9), N, "3 0/4"},
        // A fixed denominator rounds on the shortest decimal digits, as "0.00" does: 2.675 is
        // 2.67499999... in binary, yet both give the digit 8.
        {"# ?\?/100", real(2.675), N, "2 68/100"},
        {"0.00", real(2.675), N, "2.68"},
        {"[DBNum1]0", integer(2024), N, "二○二四"},
        {"[DBNum2]0", integer(2024), N, "贰零贰肆"},
        {"[DBNum3]0", integer(2024), N, "２０２４"},
        {"[DBNum4]0", integer(2024), N, "2024"},
        {"[dbnum1]0", integer(2024), N, "2024"},
        {"[>=100]0", integer(150), N, "150"},
        {"[Color10]0", integer(150), N, "150"},
    });
    EXPECT_EQ(approximateFraction(0.5, 9), (Fraction{1, 2}));
    // Exactly this would be 3333/10000; with 9 as the second argument the answer is 1/3. In the
    // last call below the sign sits in the numerator.
    EXPECT_EQ(approximateFraction(0.3333, 9), (Fraction{1, 3}));
    EXPECT_EQ(approximateFraction(0.0, 9), (Fraction{0, 1}));
    EXPECT_EQ(approximateFraction(-0.75, 9), (Fraction{-3, 4}));
}

// "mm" means minutes beside an hour or a second and the month elsewhere. Bracketed units count the
// whole span instead of wrapping: 2.75 days are 66 hours, 0.5 days are 720 minutes and 0.01 days
// are 864 seconds. An AM/PM token anywhere in the code turns the hours to the 12-hour clock, even
// when it stands first.
TEST(FormatRenderer, Dates)
{
    // Without fraction digits 600 ms round up to the next second, but a code that shows them keeps
    // the second and cuts the rest, so 5.678 s under "ss.0" gives "05.6". Number placeholders
    // mixed with date tokens, as in "0.00 hh", make the plain value appear, and so does the
    // negative serial -5. The ids F800, f400 and ABCD yield English names.
    expectAll({
        {"yyyy-mm-dd hh:mm:ss", dateTime(2024, 3, 5, 14, 7, 9), D, "2024-03-05 14:07:09"},
        {"yyyy-mm-dd hh:mm:ss", real(45000.5), N, "2023-03-15 12:00:00"},
        {"h:mm AM/PM", dateTime(2024, 3, 5, 0, 30), D, "12:30 AM"},
        {"hh:mm AM/PM", dateTime(2024, 3, 5, 14, 30), D, "02:30 PM"},
        {"AM/PM h:mm", dateTime(2024, 3, 5, 14, 30), D, "PM 2:30"},
        {"m/d/yy", real(43543), N, "3/19/19"},
        {"[$-409]dddd, mmmm d, yyyy", real(43543), N, "Tuesday, March 19, 2019"},
        {"ddd d mmm yy", dateTime(2024, 1, 31), D, "Wed 31 Jan 24"},
        {"aaa", dateTime(2024, 1, 31), D, "Wed"},
        {"mmmmm", dateTime(2024, 1, 31), D, "J"},
        {"yyy", dateTime(2024, 1, 31), D, "2024"},
        {"mm:ss", dateTime(2024, 1, 31, 10, 5, 9), D, "05:09"},
        {"h:mm", dateTime(2024, 1, 31, 10, 5, 9), D, "10:05"},
        {"yyyy\"年\"m\"月\"d\"日\"", dateTime(2024, 1, 31), D, "2024年1月31日"},
        {"[h]:mm", real(1.5), N, "36:00"},
        {"[h]:mm:ss", real(2.75), N, "66:00:00"},
        {"[mm]:ss", real(0.5), N, "720:00"},
        {"[ss]", real(0.01), N, "864"},
        {"hh:mm:ss", dateTime(2024, 1, 1, 10, 0, 0, 600000), D, "10:00:01"},
        {"hh:mm:ss.000", dateTime(2024, 1, 1, 10, 0, 0, 600000), D, "10:00:00.600"},
        {"ss.0", dateTime(2024, 1, 1, 10, 0, 5, 678000), D, "05.6"},
        // A serial above 61 keeps its milliseconds when the code shows them.
        {"hh:mm:ss.000", real(45000 + 36000.123 / 86400), N, "10:00:00.123"},
        {"[$-F800]dddd", real(43543), N, "Tuesday"},
        {"[$-f400]dddd", real(43543), N, "Tuesday"},
        {"[$-ABCD]dddd", real(43543), N, "Tuesday"},
        {"yyyy", real(-5), N, "-5.0"},
        {"0.00 hh", real(1.5), N, "1.5"},
        {"hh:mm 0 ss", real(1.5), N, "1.5"},
        {"yyyy;yyyy", real(-5), N, "-5.0"},
        {"[DBNum1]yyyy", real(43543), N, "二○一九"},
        // Names come from the code's language id; digits stay Latin and the calendar Gregorian.
        {"[$-407]dddd, d. mmmm yyyy", real(45000.5), N, "Mittwoch, 15. März 2023"},
        {"[$-40C]ddd d mmm yyyy", real(45000.5), N, "mer. 15 mars 2023"},
        {"[$-411]yyyy\"年\"m\"月\"d\"日\" aaaa", real(45000.5), N, "2023年3月15日 水曜日"},
        {"[$-401]yyyy-mm-dd", real(45000.5), N, "2023-03-15"},
        {"[$-41E]d mmmm yyyy", real(45000.5), N, "15 มีนาคม 2023"},
    });
}

TEST(FormatRenderer, DateCodeOnANumberThatIsNoDate)
{
    // A number too large for a date, or none at all, is an error under a date code. This differs
    // from -5, shown as "-5.0", and from NaN under "0.00", which gives the text "NaN".
    const FormatResult r =
        formatWithFormatCode(real(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("yyyy"), CellType::number);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(formatWithFormatCode(real(1e300), QStringLiteral("yyyy"), CellType::number).ok());
}

TEST(FormatRenderer, DateTemplateOfADateSection)
{
    const struct {
        const char *code;
        const char *tmpl;
        const char *languageId;
    } cases[] = {
        {"yyyy-mm-dd hh:mm:ss", "{::yyyy}-{::MM}-{::dd} {::HH}:{::mm}:{::ss}", ""},
        {"h:mm AM/PM", "{::h}:{::mm} {::a}", ""},
        {"m/d/yy", "{::M}/{::d}/{::yy}", ""},
        {"[$-409]dddd, mmmm d, yyyy", "{::EEEE}, {::MMMM} {::d}, {::yyyy}", "409"},
        {"yy", "{::yy}", ""},
        {"yyy", "{::yyyy}", ""},
        {"ddd", "{::EEE}", ""},
        {"aaa", "{::EEE}", ""},
        {"[h]:mm", "'0':{::mm}", ""},
    };
    for (const auto &c : cases) {
        // A fresh state for each code keeps the template and language id of one row out of the
        // next.
        FormatRenderState state;
        state.sections = parseFormatCode(QString::fromUtf8(c.code));
        state.cellType = CellType::date;
        // The date is passed as the text of its serial; 43543 is 19 March 2019.
        state.rawText = QStringLiteral("43543");
        ASSERT_TRUE(renderDateTimeSection(state).ok()) << c.code;
        // The section is left in the state as a {::field} template, the language id apart from it
        // and without its brackets. Elapsed hours have no field in that notation, so they stand
        // there as a quoted number.
        EXPECT_EQ(state.dateTemplate.toStdString(), c.tmpl) << c.code;
        EXPECT_EQ(state.languageId.toStdString(), c.languageId) << c.code;
    }
}

TEST(FormatRenderer, SelectSection)
{
    FormatRenderState state;
    state.sections = parseFormatCode(QStringLiteral("0;@"));
    state.cellType = CellType::number;
    // "0;@" has no section for negative numbers, so -2 comes back unchanged under the first one,
    // and negativePrefix records that a minus is due.
    const auto [n, name] = selectSection(state, real(-2));
    EXPECT_EQ(n, -2);
    EXPECT_EQ(name, FormatSectionName::Positive);
    EXPECT_TRUE(state.negativePrefix);
    EXPECT_EQ(selectSection(state, text("a")).second, FormatSectionName::Text);
    EXPECT_EQ(selectSection(state, dateTime(2024, 1, 1)).second, FormatSectionName::Positive);
    // From here on the cell type outweighs the value: the real 3 goes to the text section and is
    // not marked as numeric.
    state.cellType = CellType::sharedString;
    EXPECT_EQ(selectSection(state, real(3)).second, FormatSectionName::Text);
    markNumericValue(state, real(3));
    EXPECT_FALSE(state.isNumeric);
}

TEST(FormatRenderer, ExtremeCodesStayBounded)
{
    // Long runs and huge scales must neither overflow nor hang; what they show is secondary.
    const QString longQ = QString(20, QLatin1Char('?'));
    EXPECT_TRUE(formatWithFormatCode(real(3.14159265358979), longQ + QLatin1Char('/') + longQ, N).ok());
    EXPECT_TRUE(formatWithFormatCode(real(0.1), QStringLiteral("# ?/") + QString(30, QLatin1Char('9')), N).ok());
    // Two hundred percent signs would mean a factor of 10^400, more than a double can hold, so the
    // value is shown unscaled.
    const FormatResult manyPercents = formatWithFormatCode(
        real(12.5), QStringLiteral("0") + QString(200, QLatin1Char('%')) + QStringLiteral(" ?/?"), N);
    EXPECT_EQ(manyPercents.text, QStringLiteral("12.5"));
    EXPECT_EQ(formatWithFormatCode(real(1.5), QStringLiteral("0.") + QString(40, QLatin1Char('0')), N).text,
              QStringLiteral("1.") + QString(40, QLatin1Char('0')).replace(0, 1, QLatin1Char('5')));
    // The largest double has 309 integer digits, which take (309 - 1) / 3 = 102 separators.
    EXPECT_EQ(formatWithFormatCode(real(1.7976931348623157e308), QStringLiteral("#,##0"), N).text.size(), 309 + 102);
}

// Under "?/10" the numerator is ten times the value: 9e17 gives 9e18, which still fits, while 1e18
// would need 1e19. With an integer part just the remainder goes into the numerator, so "# ?/10"
// can show 1e18.
TEST(FormatRenderer, FractionsBeyondSixtyFourBitsShowAsGeneral)
{
    // A numerator no 64-bit integer holds is never wrapped: the value shows as General shows it.
    expectAll({
        {"?/10", real(1e18), N, "1E+18"},
        {"?/10", real(-1e18), N, "-1E+18"},
        {"?/?", real(1e19), N, "1E+19"},
        {"# ?/?", real(-1e19), N, "-10000000000000000000 0/1"},
        {"\"?/0!", real(0.5), N, "0/0!"},
        {"?/10", real(9e17), N, "9000000000000000000/10"},
        {"# ?/10", real(1e18), N, "1000000000000000000 0/10"},
    });
}
