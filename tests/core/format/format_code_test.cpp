/*
 * Checks how a spreadsheet format code is split into named sections and typed tokens, and how
 * parsed codes are cached. The table tests send a code through parseFormatCode and flatten the
 * result with describe(), so one string comparison covers section names, token order, kinds and
 * texts. Malformed codes also have to give a result, be it an empty list or leftover text as a
 * literal. The cache test works on state shared across calls, and its outcome rests on the exact
 * order and number of lookups.
 */
#include "core/format/format_code.h"
#include "core/format/format_code_cache.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// One line per code: "Section: Kind "text" {PartKind "text" ...}, ...", sections joined by " | ".
QString describe(const QList<FormatSection> &sections)
{
    QStringList out;
    for (const FormatSection &s : sections) {
        QStringList tokens;
        for (const FormatToken &t : s.tokens) {
            QString item = QStringLiteral("%1 \"%2\"").arg(formatTokenKindName(t.kind), t.text);
            // Parts appear for tokens that have an inner structure, such as a condition: "[<-5]"
            // yields an operator "<" and an operand "-5". Without parts the braces are left out.
            if (!t.parts.isEmpty()) {
                QStringList parts;
                for (const FormatTokenPart &p : t.parts)
                    parts << QStringLiteral("%1 \"%2\"").arg(formatTokenPartKindName(p.kind), p.text);
                item += QStringLiteral(" {%1}").arg(parts.join(QStringLiteral(", ")));
            }
            tokens << item;
        }
        // A section without tokens still shows its name, so the empty third section of "0;-0;;@"
        // reads "Zero: ". An empty list of sections gives an empty string.
        out << formatSectionNameText(s.name) + QStringLiteral(": ") + tokens.join(QStringLiteral(", "));
    }
    return out.join(QStringLiteral(" | "));
}

// Both strings are UTF-8, as codes and expected texts hold characters such as € and 年.
struct TokenCase {
    const char *code;
    const char *expected;
};

} // namespace

// Neighbouring equal characters merge into one token, as in "##", but "Yy" makes two because the
// case differs. Context decides several kinds. In "0,," the first comma is a thousands separator
// and the second a literal. A slash after "?" is a fraction bar, whereas in "m/d/yy" it is text.
// "E+" is an exponent, yet the E of "E-" becomes a date token. In "10" the 1 is text and the 0 a
// placeholder.
TEST(FormatCode, TokenListsOfTypicalCodes)
{
    const TokenCase cases[] = {
        {"#,##0.00;[Red](#,##0.00)",
         "Positive: HashPlaceHolder \"#\", ThousandsSeparator \",\", HashPlaceHolder \"##\", ZeroPlaceHolder \"0\", "
         "DecimalPoint \".\", ZeroPlaceHolder \"00\" | Negative: Color \"Red\", Literal \"(\", HashPlaceHolder \"#\", "
         "ThousandsSeparator \",\", HashPlaceHolder \"##\", ZeroPlaceHolder \"0\", DecimalPoint \".\", "
         "ZeroPlaceHolder \"00\", Literal \")\""},
        {"0.00E+00",
         "Positive: ZeroPlaceHolder \"0\", DecimalPoint \".\", ZeroPlaceHolder \"00\", Exponential \"E+\", "
         "ZeroPlaceHolder \"00\""},
        {"0.00E-00",
         "Positive: ZeroPlaceHolder \"0\", DecimalPoint \".\", ZeroPlaceHolder \"00\", DateTimes \"E\", "
         "Literal \"-\", ZeroPlaceHolder \"00\""},
        {"# ?/?",
         "Positive: HashPlaceHolder \"#\", Literal \" \", DigitalPlaceHolder \"?\", Fraction \"/\", "
         "DigitalPlaceHolder \"?\""},
        {"# ?\?/100",
         "Positive: HashPlaceHolder \"#\", Literal \" \", DigitalPlaceHolder \"??\", Fraction \"/\", "
         "Denominator \"100\""},
        {"[$-409]dddd, mmmm d, yyyy",
         "Positive: CurrencyLanguage \"[$-409]\" {LanguageInfo \"409\"}, DateTimes \"dddd\", Literal \",\", "
         "Literal \" \", DateTimes \"mmmm\", Literal \" \", DateTimes \"d\", Literal \",\", Literal \" \", "
         "DateTimes \"yyyy\""},
        {"[$€-407]#,##0.00",
         "Positive: CurrencyLanguage \"[$€-407]\" {CurrencyString \"€\", LanguageInfo \"407\"}, "
         "HashPlaceHolder \"#\", ThousandsSeparator \",\", HashPlaceHolder \"##\", ZeroPlaceHolder \"0\", "
         "DecimalPoint \".\", ZeroPlaceHolder \"00\""},
        {"[h]:mm:ss",
         "Positive: ElapsedDateTimes \"h\", Literal \":\", DateTimes \"mm\", Literal \":\", DateTimes \"ss\""},
        {"hh:mm:ss.000",
         "Positive: DateTimes \"hh\", Literal \":\", DateTimes \"mm\", Literal \":\", DateTimes \"ss\", "
         "DecimalPoint \".\", ZeroPlaceHolder \"000\""},
        {"yyyy-mm-dd h:mm AM/PM",
         "Positive: DateTimes \"yyyy\", Literal \"-\", DateTimes \"mm\", Literal \"-\", DateTimes \"dd\", "
         "Literal \" \", DateTimes \"h\", Literal \":\", DateTimes \"mm\", Literal \" \", DateTimes \"AM/PM\""},
        {"h:mmAM/PM", "Positive: DateTimes \"h\", Literal \":\", DateTimes \"mm\", DateTimes \"AM/PM\""},
        {"m/d/yy", "Positive: DateTimes \"m\", Literal \"/\", DateTimes \"d\", Literal \"/\", DateTimes \"yy\""},
        {"yyyymmdd", "Positive: DateTimes \"yyyy\", DateTimes \"mm\", DateTimes \"dd\""},
        {"Yy", "Positive: DateTimes \"Y\", DateTimes \"y\""},
        {"@", "Text: TextPlaceHolder \"@\""},
        {"0;@", "Positive: ZeroPlaceHolder \"0\" | Text: TextPlaceHolder \"@\""},
        {"General", "Positive: General \"General\""},
        {"GENERAL", "Positive: General \"GENERAL\""},
        {"0.00%", "Positive: ZeroPlaceHolder \"0\", DecimalPoint \".\", ZeroPlaceHolder \"00\", Percent \"%\""},
        {"0%%", "Positive: ZeroPlaceHolder \"0\", Percent \"%\", Percent \"%\""},
        {"_($* #,##0.00_)",
         "Positive: Literal \"$\", RepeatsChar \" \", HashPlaceHolder \"#\", ThousandsSeparator \",\", "
         "HashPlaceHolder \"##\", ZeroPlaceHolder \"0\", DecimalPoint \".\", ZeroPlaceHolder \"00\""},
        {"[>=100][Red]0;[<100]0",
         "Positive: Condition \">=100\" {Operator \">=\", Operand \"100\"}, Color \"Red\", ZeroPlaceHolder \"0\" | "
         "Negative: Condition \"<100\" {Operator \"<\", Operand \"100\"}, ZeroPlaceHolder \"0\""},
        {"[<-5]0", "Positive: Condition \"<-5\" {Operator \"<\", Operand \"-5\"}, ZeroPlaceHolder \"0\""},
        {"[DBNum1]0", "Positive: SwitchArgument \"[DBNum1]\", ZeroPlaceHolder \"0\""},
        {"[Color10]0", "Positive: Unknown \"Color10\", ZeroPlaceHolder \"0\""},
        {"yyyy\"年\"m\"月\"d\"日\"",
         "Positive: DateTimes \"yyyy\", Literal \"年\", DateTimes \"m\", Literal \"月\", DateTimes \"d\", "
         "Literal \"日\""},
        {"\"Total: \"0.0",
         "Positive: Literal \"Total: \", ZeroPlaceHolder \"0\", DecimalPoint \".\", ZeroPlaceHolder \"0\""},
        {"10", "Positive: Literal \"1\", ZeroPlaceHolder \"0\""},
        {"0,,", "Positive: ZeroPlaceHolder \"0\", ThousandsSeparator \",\", Literal \",\""},
        {"0;-0;;@",
         "Positive: ZeroPlaceHolder \"0\" | Negative: Literal \"-\", ZeroPlaceHolder \"0\" | Zero:  | "
         "Text: TextPlaceHolder \"@\""},
        {"\\$0", "Positive: Literal \"$\", ZeroPlaceHolder \"0\""},
        {"0*-", "Positive: ZeroPlaceHolder \"0\", RepeatsChar \"-\""},
        {"  0.0  ", "Positive: ZeroPlaceHolder \"0\", DecimalPoint \".\", ZeroPlaceHolder \"0\""},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(describe(parseFormatCode(QString::fromUtf8(c.code))).toStdString(), c.expected) << c.code;
}

TEST(FormatCode, MalformedCodesNeverFail)
{
    // Four sections are the most a code may have, so five give an empty list, just as an empty or
    // blank code does. Callers therefore have to cope with a result that has no first section.
    const TokenCase cases[] = {
        {"0;0;0;0;0", ""},
        {"", ""},
        {"   ", ""},
        // An unterminated bracket keeps what it collected, as a literal.
        {"0[Red", "Positive: ZeroPlaceHolder \"0\", Literal \"[Red\""},
        // An empty pair of quotes is nothing; the code goes on unquoted.
        {"0\"\"0", "Positive: ZeroPlaceHolder \"0\", ZeroPlaceHolder \"0\""},
        // A trailing backslash or star has nothing to take.
        {"0\\", "Positive: ZeroPlaceHolder \"0\", Literal \"\""},
        {"0*", "Positive: ZeroPlaceHolder \"0\", RepeatsChar \"\""},
        {"[]", "Positive: Literal \"[]\""},
    };
    for (const TokenCase &c : cases)
        EXPECT_EQ(describe(parseFormatCode(QString::fromUtf8(c.code))).toStdString(), c.expected) << c.code;
}

TEST(FormatCode, DenominatorsHoldDigitsOnly)
{
    // After a quote that never closes, what follows the digits is text, not more denominator.
    const char *codes[] = {"\"?/0!", "\"?/0!!!!!!!!!!!!!!!!!!!!", "\"?/12.5", "\"?/7x9", "# ?/16 \"in"};
    for (const char *code : codes) {
        for (const FormatSection &s : parseFormatCode(QString::fromUtf8(code))) {
            for (const FormatToken &t : s.tokens) {
                // The other characters may land in tokens of other kinds: in "?/0!" the
                // denominator can be no more than "0".
                if (t.kind != FormatTokenKind::Denominator)
                    continue;
                for (QChar ch : t.text)
                    EXPECT_TRUE(ch.isDigit()) << code << " denominator " << t.text.toStdString();
            }
        }
    }
}

TEST(FormatCode, DiagnosticTextForms)
{
    const auto sections = parseFormatCode(QStringLiteral("[$€-407]0"));
    // Stops the test before sections[0] is read from an empty list.
    ASSERT_EQ(sections.size(), 1);
    // Each token reads as text, kind and a bracketed list of parts. Parts are set apart by two
    // blanks with one more after the last, while tokens of a section have a single blank between
    // them. The comparison is exact, so these blanks count.
    EXPECT_EQ(sections[0].tokens[0].toString().toStdString(),
              "{[$€-407] CurrencyLanguage [{€ CurrencyString []}  {407 LanguageInfo []} ]}");
    EXPECT_EQ(sections[0].toString().toStdString(),
              "{Positive [{[$€-407] CurrencyLanguage [{€ CurrencyString []}  {407 LanguageInfo []} ]} "
              "{0 ZeroPlaceHolder []}]}");
}

TEST(FormatCodeCache, KeepsTheHundredMostRecentlyUsedCodesUntrimmed)
{
    const auto first = cachedFormatCode(QStringLiteral("  0.0  "));
    EXPECT_TRUE(formatCodeCacheContains(QStringLiteral("  0.0  ")));
    // The key is the code as given. The parser drops the outer blanks, so both spellings parse
    // alike, yet they are stored apart.
    EXPECT_FALSE(formatCodeCacheContains(QStringLiteral("0.0")));
    EXPECT_EQ(first->sections.size(), 1);
    // With the first code this makes one hundred entries. For i = 0 the code is "0.0" itself, so
    // that spelling is now stored too, right after the untrimmed one.
    for (int i = 0; i < 99; ++i)
        cachedFormatCode(QStringLiteral("0.%1").arg(i));
    // A hit counts as a use, so the oldest code survives the next store.
    EXPECT_EQ(cachedFormatCode(QStringLiteral("  0.0  ")).get(), first.get());
    // One code more than the cache holds. After the hit above "0.0" is the least recently used
    // entry, so it has to go, and the size stays at 100.
    cachedFormatCode(QStringLiteral("#,##0"));
    EXPECT_EQ(formatCodeCacheSize(), 100);
    EXPECT_TRUE(formatCodeCacheContains(QStringLiteral("  0.0  ")));
    EXPECT_FALSE(formatCodeCacheContains(QStringLiteral("0.0")));
    EXPECT_FALSE(formatCodeCacheContains(QStringLiteral("0.%1").arg(0)));
}
