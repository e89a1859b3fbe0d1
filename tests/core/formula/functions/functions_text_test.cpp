/*
 * Exercises the text functions through whole formulas: searching, splitting and joining, cutting
 * by characters and mapping case. Most cases compare display text over a shared set of columns.
 * Where that form would hide empty list items, the test evaluates the formula itself and looks at
 * the items. The last test builds its formulas from every pairing of several ways to write an
 * empty text.
 */
#include "support/formula_test_support.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::expectShown;
using qv::test::FormulaFixture;

namespace {

// The column accent has three visible letters in five UTF-16 units, and flag has three visible
// characters in six, because each half of the flag takes two units. That gap separates LEN, which
// counts units, from LEFT, RIGHT and MID. Joining big with itself and a separator needs 12,000,001
// characters, which JOIN must refuse. Each call allocates big again, so build the fixture once per
// test.
FormulaFixture fixture()
{
    FormulaFixture f;
    f.emptyColumn("e")
        .column("n", FormulaValue::real(12))
        .column("accent", FormulaValue::text(QStringLiteral("e\u0301te\u0301"))) // two letters with combining accents
        .column("flag", FormulaValue::text(QStringLiteral("\U0001F1E9\U0001F1EAab"))) // a flag, then "ab"
        .column("crlf", FormulaValue::text(QStringLiteral("a\r\nb")))
        .column("big", FormulaValue::text(QString(6'000'000, QLatin1Char('x'))));
    return f;
}

} // namespace

// FIND, STARTSWITH and ENDSWITH read an empty cell as "null" and the real 12 as "12.0", which is
// why ".0" is found at 3. TOTEXT uses the display form "12" and refuses an empty cell. Positions
// count from 1, 0 means not found, and an empty search text is found at 1.
TEST(TextFunctions, PlainTextReadingFunctions)
{
    expectShown(fixture(),
                {
                    {"FIND(\"pp\", \"apple\")", "2"},
                    {"FIND(\"x\", \"apple\")", "0"},
                    {"FIND(\"\", \"apple\")", "1"},
                    {"FIND(\"nu\", COLUMN(\"e\"))", "1"},
                    {"FIND(\".0\", COLUMN(\"n\"))", "3"},
                    {"STARTSWITH(\"nu\", COLUMN(\"e\"))", "TRUE"},
                    {"STARTSWITH(\"12.0\", COLUMN(\"n\"))", "TRUE"},
                    {"STARTSWITH(\"\", \"x\")", "TRUE"},
                    {"STARTSWITH(\"A\", \"apple\")", "FALSE"},
                    {"ENDSWITH(\"le\", \"apple\")", "TRUE"},
                    {"ENDSWITH(\"true\", TRUE)", "TRUE"},
                    {"TOTEXT(COLUMN(\"n\"))", "12"},
                    {"TOTEXT(COLUMN(\"e\"))", "#ERROR(invalid)"},
                    {"TOTEXT(\"\")", ""},
                });
}

// An empty cell means different things by position: as SPLIT's delimiter it is the text "null", as
// SPLIT's text it is empty, and JOIN takes it as empty text both as separator and as item. JOIN
// writes a list as one item with commas and without its empty entries, so "-a--b-" comes out as
// a,b and the "|" is never used.
TEST(TextFunctions, SplitJoinLen)
{
    expectShown(fixture(),
                {
                    {"SPLIT(\"a-b-c\", \"-\")", "a,b,c"},
                    {"JOIN(\"|\", SPLIT(\"-a--b-\", \"-\"))", "a,b"},
                    {"LEN(JOIN(\"|\", SPLIT(\"a\", \"\")))", "1"},
                    {"LEN(SPLIT(\"\", \"\"))", "0"},
                    {"SPLIT(COLUMN(\"e\"), \"-\")", ""},
                    {"SPLIT(\"anullb\", COLUMN(\"e\"))", "a,b"},
                    {"SPLIT(\"abc\", \"\")", "a,b,c"},
                    {"JOIN(\"-\", \"a\", COLUMN(\"e\"), \"b\")", "a--b"},
                    {"JOIN(COLUMN(\"e\"), \"a\", \"b\")", "ab"},
                    {"JOIN(\"-\", SPLIT(\"a,b\", \",\"), 1.5)", "a,b-1.5"},
                    {"JOIN(\"-\", COLUMN(\"big\"), COLUMN(\"big\"))", "#FAIL"},
                    {"LEN(COLUMN(\"e\"))", "0"},
                    {"LEN(COLUMN(\"n\"))", "2"},
                    {"LEN(COLUMN(\"accent\"))", "5"},
                    {"LEN(COLUMN(\"flag\"))", "6"},
                });
}

// A cut must not fall inside a letter with its accent, a flag or a \r\n pair. Fractional counts
// are cut down, so 2.9 takes two characters. A negative count fails in LEFT and MID but gives
// empty text in RIGHT. MID counts from 1, treats a start of 0 like 1, and gives empty text when it
// starts past the end.
TEST(TextFunctions, LeftRightMidCountUserPerceivedCharacters)
{
    expectShown(fixture(),
                {
                    {"LEFT(\"apple\", 3)", "app"},
                    {"LEFT(\"apple\", 10)", "apple"},
                    {"LEFT(\"apple\", 2.9)", "ap"},
                    {"LEFT(\"apple\", 0)", ""},
                    {"LEFT(\"apple\", COLUMN(\"e\"))", ""},
                    {"LEFT(\"apple\", -1)", "#FAIL"},
                    {"LEFT(\"apple\", \"x\")", "#ERROR(invalid)"},
                    {"LEFT(\"apple\", 1 / 0)", "#FAIL"},
                    {"LEFT(\"apple\", 5000000000)", "#FAIL"},
                    {"LEFT(COLUMN(\"accent\"), 1)", QStringLiteral("e\u0301")},
                    {"LEFT(COLUMN(\"flag\"), 1)", QStringLiteral("\U0001F1E9\U0001F1EA")},
                    {"LEFT(COLUMN(\"crlf\"), 2)", QStringLiteral("a\r\n")},
                    {"RIGHT(\"apple\", 3)", "ple"},
                    {"RIGHT(\"apple\", -1)", ""},
                    {"RIGHT(\"apple\", 9)", "apple"},
                    {"RIGHT(COLUMN(\"accent\"), 1)", QStringLiteral("e\u0301")},
                    {"RIGHT(\"apple\", 0 / 0)", "#FAIL"},
                    {"MID(\"apple\", 3, 2)", "pl"},
                    {"MID(\"apple\", 0, 2)", "ap"},
                    {"MID(\"apple\", 9, 2)", ""},
                    {"MID(\"apple\", 4, 9)", "le"},
                    {"MID(\"apple\", 2, 0)", ""},
                    {"MID(\"apple\", 2, -1)", "#FAIL"},
                    {"MID(\"apple\", \"x\", 1)", "#ERROR(invalid)"},
                    {"MID(\"apple\", 1, \"x\")", "#ERROR(invalid)"},
                    {"MID(COLUMN(\"flag\"), 2, 1)", "a"},
                });
}

// Mapping may lengthen a text: ß becomes two letters, and İ becomes i with a combining dot, so the
// result cannot be written over the input unit by unit. The digraph ǆ must become the full capital
// Ǆ, not the titlecase ǅ.
TEST(TextFunctions, CaseMappingIsLocaleIndependent)
{
    expectShown(fixture(),
                {
                    {"LOWER(\"CAT\")", "cat"},
                    {"UPPER(\"straße\")", QStringLiteral("STRASSE")},
                    {"LOWER(\"İ\")", QStringLiteral("i\u0307")},
                    {"UPPER(\"ǆ\")", QStringLiteral("Ǆ")},
                    {"UPPER(COLUMN(\"n\"))", "12"},
                    {"UPPER(COLUMN(\"e\"))", "#ERROR(invalid)"},
                    {"LOWER(COLUMN(\"e\"))", "#ERROR(invalid)"},
                });
}

// A delimiter found n times gives n + 1 items, also at the ends: "-a--b-" holds four, hence five
// items. Empty text thus gives one empty item with a delimiter, but none with an empty delimiter,
// which cuts between characters.
TEST(TextFunctions, SplitKeepsEmptyItems)
{
    const FormulaFixture f = fixture();
    struct Case {
        const char *expr;
        QStringList items;
    } cases[] = {
        {"SPLIT(\"-a--b-\", \"-\")", {"", "a", "", "b", ""}},
        {"SPLIT(\"\", \"-\")", {""}},
        {"SPLIT(\"\", \"\")", {}},
        {"SPLIT(COLUMN(\"e\"), \"\")", {}},
        {"SPLIT(\"ab\", \"\")", {"a", "b"}},
    };
    for (const Case &c : cases) {
        const FormulaResult r = f.eval(QString::fromUtf8(c.expr));
        // ok() has to be tested first, since isList() and asList() need a value to work on.
        ASSERT_TRUE(r.ok() && r->isList()) << c.expr;
        QStringList items;
        for (const FormulaValue &v : r->asList())
            items << plainText(v);
        EXPECT_EQ(items, c.items) << c.expr;
    }
}

// An empty file cell (the null text), an empty text held as such, an empty literal and the empty
// results of functions are one text: each equals, starts and ends with every other, every text
// starts and ends with each, and none starts with a letter.
TEST(TextFunctions, EveryEmptyTextIsTheSameText)
{
    FormulaFixture f;
    // QString() is null and "" is merely empty. Qt's == treats them as equal but isNull() does
    // not, so code that branches on null would separate these two columns.
    f.column("none", FormulaValue::text(QString())).column("quoted", FormulaValue::text(QStringLiteral("")));
    const char *const empties[] = {R"(COLUMN("none"))", R"(COLUMN("quoted"))", R"("")",
                                   R"(LOWER(""))",      R"(IF(TRUE, "", 1))",  R"(MID("a", 5, 1))"};
    // Each form is paired with every form, itself included and in both orders: 6 * 6 pairs under 3
    // functions make 108 formulas.
    for (const char *a : empties) {
        for (const char *b : empties)
            for (const char *test : {"EQ", "STARTSWITH", "ENDSWITH"}) {
                // The three-argument arg() fills all places in one pass, so nothing inside an
                // inserted formula is taken for a place marker.
                const QString formula = QStringLiteral("%1(%2, %3)").arg(test, a, b);
                EXPECT_EQ(f.text(formula), "TRUE") << formula.toStdString();
            }
        for (const char *test : {"STARTSWITH", "ENDSWITH"}) {
            // The affix comes first and the searched text second, so this asks whether "x" starts
            // or ends with the empty text; the next check asks the reverse.
            EXPECT_EQ(f.text(QStringLiteral("%1(%2, \"x\")").arg(test, a)), "TRUE") << test << " " << a;
            EXPECT_EQ(f.text(QStringLiteral("%1(\"x\", %2)").arg(test, a)), "FALSE") << test << " " << a;
        }
    }
}
