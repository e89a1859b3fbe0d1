/*
 * Evaluates formula texts against one small set of columns and a variable, then checks the shown
 * text, the kind of the value or the way it fails. Operands that are impractical to write as a
 * formula, such as the largest integer or millions of characters, go straight to
 * applyBinaryOperator. The last two tests keep a ParsedFormula and evaluate it repeatedly, because
 * cached column positions and sequence counters live in the parsed formula and not in the data.
 */
#include "support/formula_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using qv::test::FormulaFixture;

namespace {

// "n" is real and "v" is integer, so COLUMN("n") * 2 gives a real 24 while VAR("v") * LEN("ab")
// gives an integer 10. "e" is a column without a value, used to show that arithmetic on it fails.
FormulaFixture fixture()
{
    FormulaFixture f;
    f.column("n", FormulaValue::real(12))
        .column("t", FormulaValue::text("ab"))
        .emptyColumn("e")
        .column("d", FormulaValue::dateTime(0))
        .column("b", FormulaValue::boolean(true))
        .variable("v", FormulaValue::integer(5));
    return f;
}

} // namespace

// Which operator applies to which pair of kinds; "fail" marks a type mismatch.
TEST(FormulaEvaluation, OperatorKindMatrix)
{
    const FormulaFixture f = fixture();
    // The kind is checked apart from the text because a real 3 and an integer 3 are both shown as
    // "3". Number literals are real even when whole, and LEN gives integers. Two integers stay
    // integer under plus, minus and times, but a slash gives a real: LEN("ab") / 2 is a real 1.
    // Text can be repeated by an integer, and a count of -1 gives empty text.
    struct Case {
        const char *expr;
        const char *shown;
        FormulaValue::Kind kind;
    } cases[] = {
        {"1 + 2", "3", FormulaValue::Kind::real},
        {"LEN(\"ab\") + LEN(\"c\")", "3", FormulaValue::Kind::integer},
        {"LEN(\"ab\") + 1", "3", FormulaValue::Kind::real},
        {"LEN(\"ab\") - LEN(\"abc\")", "-1", FormulaValue::Kind::integer},
        {"0 - LEN(\"ab\")", "-2", FormulaValue::Kind::real},
        {"LEN(\"ab\") * LEN(\"abc\")", "6", FormulaValue::Kind::integer},
        {"LEN(\"ab\") / 2", "1", FormulaValue::Kind::real},
        {"LEN(\"abc\") / LEN(\"ab\")", "1.5", FormulaValue::Kind::real},
        {"7 / 2", "3.5", FormulaValue::Kind::real},
        {"1 / 0", "Infinity", FormulaValue::Kind::real},
        {"-1 / 0", "-Infinity", FormulaValue::Kind::real},
        {"1 / -0", "Infinity", FormulaValue::Kind::real},
        {"0 / 0", "NaN", FormulaValue::Kind::real},
        {"\"a\" + \"b\"", "ab", FormulaValue::Kind::text},
        {"\"ab\" * LEN(\"xyz\")", "ababab", FormulaValue::Kind::text},
        {"\"ab\" * (LEN(\"\") - LEN(\"x\"))", "", FormulaValue::Kind::text},
        {"SPLIT(\"a-b\",\"-\") + SPLIT(\"c\",\"-\")", "a,b,c", FormulaValue::Kind::list},
        {"-0", "-0", FormulaValue::Kind::real},
        {"--1", "1", FormulaValue::Kind::real},
        {"1 + 2 * 3", "7", FormulaValue::Kind::real},
        {"(1 + 2) * 3", "9", FormulaValue::Kind::real},
        {"8 / 2 / 2", "2", FormulaValue::Kind::real},
        {"1 - 2 - 3", "-4", FormulaValue::Kind::real},
        {"SUM", "SUM", FormulaValue::Kind::text},
        {"", "", FormulaValue::Kind::text},
        {"COLUMN(\"n\") * 2", "24", FormulaValue::Kind::real},
        {"VAR(\"v\") * LEN(\"ab\")", "10", FormulaValue::Kind::integer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        const FormulaResult r = f.eval(QString::fromUtf8(c.expr));
        // Stops the test on a failure, since the value read below exists only in a successful
        // result.
        ASSERT_TRUE(r.ok()) << r.failure().message.toStdString();
        EXPECT_EQ(r->kind(), c.kind);
        EXPECT_EQ(FormulaFixture::shown(r), QString::fromUtf8(c.shown));
    }
    // Several rows fail only because of the literal's kind: "ab" * 3 has a real count where an
    // integer is needed, and the order matters too, with the text on the left. Unary minus works
    // on a real but not on an integer, so -LEN("ab") fails although 0 - LEN("ab") gives -2.
    const char *failing[] = {
        "\"a\" + 1",         "1 + \"a\"",     "\"ab\" * 3",
        "3 * \"ab\"",        "TRUE + 1",      "COLUMN(\"e\") + 1",
        "COLUMN(\"d\") + 1", "\"a\" - \"b\"", "SPLIT(\"a\",\"-\") * 2",
        "-LEN(\"ab\")",      "-\"a\"",        "1(2)",
        "SUM(1)(2)",
    };
    for (const char *expr : failing) {
        const FormulaResult r = f.eval(QString::fromUtf8(expr));
        EXPECT_FALSE(r.ok()) << expr;
        if (!r.ok()) {
            // A type mismatch is an ordinary failure, not a formula error; an unknown operator,
            // tested further down, is the opposite case.
            EXPECT_FALSE(r.failure().isFormulaError()) << expr;
        }
    }
}

TEST(FormulaEvaluation, IntegerArithmeticWrapsAndTextRepetitionIsCapped)
{
    const FormulaFixture f = fixture();
    // The integer operands come from LEN, the only way a formula makes integers here.
    EXPECT_EQ(f.text("LEN(\"ab\") * LEN(\"abc\") * LEN(\"abcd\")"), QStringLiteral("24"));
    // The count comes to 3 * 10 = 30, and 30 times ten characters gives 300. It is built from LEN
    // because a literal 30 would be real and the repetition would fail.
    const FormulaResult repeated = f.eval(QStringLiteral("\"abcdefghij\" * (LEN(\"abc\") * LEN(\"abcdefghij\"))"));
    ASSERT_TRUE(repeated.ok());
    EXPECT_EQ(repeated->asText().size(), 300);
    // Repeating this text twice and joining it to itself both come to 10,000,002 characters, and
    // both must be refused.
    const FormulaValue longText = FormulaValue::text(QString(5'000'001, QLatin1Char('x')));
    const FormulaValue two = FormulaValue::integer(2);
    EXPECT_FALSE(applyBinaryOperator(TokenType::asterisk, longText, two).ok());
    EXPECT_FALSE(applyBinaryOperator(TokenType::plus, longText, longText).ok());
    // One past the largest integer must come out as the smallest. Signed overflow is undefined in
    // C++, so the operator cannot rely on a plain signed addition for this.
    const FormulaResult wrapped =
        applyBinaryOperator(TokenType::plus, FormulaValue::integer(INT64_MAX), FormulaValue::integer(1));
    ASSERT_TRUE(wrapped.ok());
    EXPECT_EQ(wrapped->asInteger(), INT64_MIN);
    // A comma is a valid token but not a binary operator, so this is reported as a formula error
    // with a fixed message.
    const FormulaResult unknown = applyBinaryOperator(TokenType::comma, two, two);
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.failure().isFormulaError());
    EXPECT_EQ(unknown.failure().message, QStringLiteral("unknown operator"));
}

TEST(FormulaEvaluation, LiteralsPastTheLargestNumberFail)
{
    const FormulaFixture f = fixture();
    // Four hundred nines lie far beyond the largest double, about 1.8e308. The failure must also
    // come through a leading minus and an addition.
    const QString huge(400, QLatin1Char('9'));
    for (const QString &expr : {huge, QStringLiteral("-") + huge, huge + QStringLiteral(" + 1")}) {
        const FormulaResult r = f.eval(expr);
        ASSERT_FALSE(r.ok()) << expr.toStdString();
        EXPECT_TRUE(r.failure().message.contains(QStringLiteral("too large"))) << r.failure().message.toStdString();
    }
    // Size decides, not length: three hundred leading zeros still leave the value 1.5.
    EXPECT_EQ(f.text(QString(300, QLatin1Char('0')) + QStringLiteral("1.5")), QStringLiteral("1.5"));
}

TEST(FormulaEvaluation, NonFiniteResultsFlowThroughArithmeticAndFailWhereAWholeNumberOrDateIsNeeded)
{
    // Operators follow floating point as the quotient rules do: division by zero and overflow give
    // an infinity, undefined results NaN. Whatever needs a whole number or a date from such a value
    // fails with a message instead of converting it.
    const FormulaFixture f = fixture();
    // This is 1e300, which still fits a double, so the literal parses. Its square, 1e600, does not
    // fit and becomes an infinity.
    const QString big = QStringLiteral("1") + QString(300, QLatin1Char('0'));
    expectShown(f,
                {{"1 / 0", "Infinity"},
                 {"-1 / 0", "-Infinity"},
                 {"0 / 0", "NaN"},
                 {"(1 / 0) - (1 / 0)", "NaN"},
                 {"(1 / 0) * 0", "NaN"},
                 {"MOD(1 / 0, 2)", "NaN"}});
    EXPECT_EQ(f.text(big + QStringLiteral(" * ") + big), QStringLiteral("Infinity"));
    EXPECT_EQ(f.text(QStringLiteral("-") + big + QStringLiteral(" * ") + big), QStringLiteral("-Infinity"));
    // Each call has an infinity or NaN where a whole number or date part is needed. QUOTIENT(1, 0)
    // differs in that its arguments are finite and only the division makes the infinity.
    for (const char *expr :
         {"LEFT(\"abc\", 1 / 0)", "MID(\"abc\", 0 / 0, 1)", "RIGHT(\"abc\", -1 / 0)", "QUOTIENT(1 / 0, 2)",
          "QUOTIENT(1, 0)", "DATE(2020, 1, 0 / 0)", "DATEADD(DATE(2020, 1, 1), 1 / 0, \"days\")",
          "TEXT(1 / 0, \"yyyy\")", "RANDBETWEEN(0, 1 / 0)"}) {
        const FormulaResult r = f.eval(QString::fromUtf8(expr));
        ASSERT_FALSE(r.ok()) << expr;
        EXPECT_FALSE(r.failure().message.isEmpty()) << expr;
    }
}

TEST(FormulaEvaluation, EachCallSiteKeepsItsOwnStateAcrossRows)
{
    FormulaFixture f = fixture();
    // One parse with two separate COLUMN calls; with "n" at 12 they add up to 24.
    ParsedFormula parsed = parseFormula(QStringLiteral("COLUMN(\"n\") + COLUMN(\"n\")"));
    EXPECT_EQ(FormulaFixture::shown(parsed.evaluate(f.context())), QStringLiteral("24"));
    // The cached column position is checked before use: a different column order still reads by id.
    FormulaFixture g;
    // Here "n" comes second, while in the first fixture it came first. A position reused unchecked
    // would read "x" twice and give 2 instead of 8.
    g.column("x", FormulaValue::real(1)).column("n", FormulaValue::real(4));
    EXPECT_EQ(FormulaFixture::shown(parsed.evaluate(g.context())), QStringLiteral("8"));
    EXPECT_EQ(f.text("COLUMN(\"zz\")"), QStringLiteral("#FAIL"));
}

TEST(FormulaEvaluation, SequencesCountPerCallSiteAndRestartWithANewParse)
{
    const FormulaFixture f = fixture();
    // Evaluates the same parse three times, as for three rows, and joins the results. Nothing
    // resets the counters in between.
    const auto run = [&](const ParsedFormula &p) {
        QStringList out;
        for (int row = 0; row < 3; ++row)
            out << FormulaFixture::shown(p.evaluate(f.context()));
        return out.join(' ');
    };
    // Each SEQUENCE call counts for itself, so the rows are 1+1, 2+2 and 3+3. A counter shared by
    // both would make the first row 1+2 = 3.
    const QString expr = QStringLiteral("SEQUENCE(1, 1) + SEQUENCE(1, 1)");
    const ParsedFormula first = parseFormula(expr);
    EXPECT_EQ(run(first), QStringLiteral("2 4 6"));
    EXPECT_EQ(run(parseFormula(expr)), QStringLiteral("2 4 6"));
    // The first parse goes on from 4+4 = 8, which also shows that running a second parse of the
    // same text did not touch its counters.
    EXPECT_EQ(run(first), QStringLiteral("8 10 12"));
}
