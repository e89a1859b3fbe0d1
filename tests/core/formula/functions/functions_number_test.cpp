/*
 * Checks functions that reduce their arguments to one value, and functions that step through a
 * sequence from row to row. Single results are compared through f.text; sequences go through
 * f.evalRows, which runs one formula over several rows so that the position kept between rows
 * becomes visible. The last test takes its formulas from the registry, which ties the help
 * examples to real results.
 */
#include "support/formula_test_support.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::FormulaFixture;

// List arguments are opened up: "1--2-" splits into four items ("1", "", "2", ""), and the empty
// column makes COUNT 5. SUM passes over what is not a number, but reads " 3 " as 3 and TRUE as 1,
// so its case is 2 + 3 + 1 = 6. With no numbers at all SUM gives 0, while AVERAGE and MEDIAN fail.
TEST(NumberAndListFunctionsTest, ResultsAndFailures)
{
    FormulaFixture f;
    f.column("d1", FormulaValue::dateTime(*civilToMicros({2022, 1, 1, 0, 0, 0, 0}, false)));
    f.column("d2", FormulaValue::dateTime(*civilToMicros({2023, 5, 1, 0, 0, 0, 0}, false)));
    f.emptyColumn("e");
    // MOD gives a remainder that is not negative whatever the signs: -5 is -3 * 2 + 1, hence 1.
    // QUOTIENT cuts toward zero instead, so -3.5 becomes -3, and the two do not form a matching
    // pair for negative input. Division by zero gives NaN from MOD but a failure from QUOTIENT.
    const struct {
        const char *formula;
        const char *shown;
    } cases[] = {
        // Values are ordered as they are: texts by code units.
        {"MAX(SPLIT(\"1-2-3\",\"-\"))", "3"},
        {"MAX(\"9\", \"10\")", "9"},
        {"MIN(\"9\", \"10\")", "10"},
        {"MAX(1, LEN(\"abcd\"), 2.5)", "4"},
        {"MIN(3, -0, 0)", "-0"},
        {"MAX(COLUMN(\"d1\"), COLUMN(\"d2\"))", "2023-05-01 00:00:00"},
        {"MAX(COLUMN(\"e\"))", "<empty>"},
        {"MAX(SPLIT(COLUMN(\"e\"), \"-\"))", "0"},
        {"MAX(1, \"a\")", "#FAIL"},
        {"MIN(1, COLUMN(\"e\"))", "#FAIL"},
        {"MAX(TRUE, FALSE)", "#FAIL"},
        {"FIRST(SPLIT(\"a-b-c\",\"-\"))", "a"},
        {"LAST(\"a\", SPLIT(\"b-c\", \"-\"))", "c"},
        {"FIRST(SPLIT(COLUMN(\"e\"), \"-\"))", "#FAIL"},
        {"COUNT(SPLIT(\"1--2-\",\"-\"), COLUMN(\"e\"))", "5"},
        {"COUNTUNIQUE(1, 1.0, \"1\")", "2"},
        {"COUNTUNIQUE(COLUMN(\"e\"), COLUMN(\"e\"), LEN(\"a\"), 1, TRUE)", "3"},
        {"COUNTUNIQUE(SPLIT(\"a-b\", \"-\"), SPLIT(\"a-b\", \"-\"))", "2"},
        {"SUM(\"a\", 2, COLUMN(\"e\"), \" 3 \", TRUE)", "6"},
        {"SUM(\"x\")", "0"},
        {"AVERAGE(1, 2, \"4\")", "2.3333333333333335"},
        {"AVERAGE(\"x\", COLUMN(\"e\"))", "#FAIL"},
        {"MEDIAN(4, 1, 3, 2)", "2.5"},
        {"MEDIAN(\"x\")", "#FAIL"},
        {"MOD(5, 2)", "1"},
        {"MOD(-5, 2)", "1"},
        {"MOD(5, -2)", "1"},
        {"MOD(-4, 2)", "0"},
        {"MOD(5.5, 2)", "1.5"},
        {"MOD(5, 0)", "NaN"},
        {"MOD(\"x\", 2)", "#ERROR(invalid)"},
        {"MOD(COLUMN(\"e\"), 2)", "#FAIL"},
        {"QUOTIENT(-7, 2)", "-3"},
        {"QUOTIENT(4, 2) + LEN(\"a\")", "3"},
        {"QUOTIENT(1, 0)", "#FAIL"},
        {"QUOTIENT(1e300, 0.001)", "#FAIL"},
        {"QUOTIENT(1, \"two\")", "#ERROR(invalid)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.text(c.formula), c.shown) << c.formula;
}

// Two equal calls in one formula advance separately: SEQUENCE(1, 1) + SEQUENCE(1, 1) starts with 1
// + 1 = 2, where a shared counter would give 1 + 2 = 3. An empty step fails only from the second
// row, when it is first needed, but a step of "x" fails at once. SEQPICK keeps a list argument
// whole as one choice.
TEST(NumberAndListFunctionsTest, SequencesCountOnPerCallSite)
{
    FormulaFixture f;
    f.emptyColumn("e");
    const struct {
        const char *formula;
        QStringList rows;
    } cases[] = {
        {"SEQUENCE(0,1)", {"0", "1", "2", "3", "4"}},
        {"SEQUENCE(1, 1, 3)", {"1", "2", "3", "1", "2"}},
        {"SEQUENCE(5, -1)", {"5", "4", "3", "2", "1"}},
        {"SEQUENCE(5, -1, 3)", {"5", "5", "5"}},
        {"SEQUENCE(0.5, 0.25, COLUMN(\"e\"))", {"0.5", "0.75", "1"}},
        {"SEQUENCE(1, 1) + SEQUENCE(1, 1)", {"2", "4", "6"}},
        {"SEQUENCE(COLUMN(\"e\"), 1)", {"#FAIL", "#FAIL"}},
        {"SEQUENCE(1, COLUMN(\"e\"))", {"1", "#FAIL"}},
        {"SEQUENCE(1, \"x\")", {"#ERROR(invalid)"}},
        {"SEQPICK(\"apple\",\"banana\",\"orange\",\"lemon\")", {"apple", "banana", "orange", "lemon", "apple"}},
        {"SEQPICK(SPLIT(\"a-b\", \"-\"), 7)", {"a,b", "7", "a,b"}},
        {"SEQPICK(1, 2) + SEQPICK(10, 20)", {"11", "22", "11"}},
    };
    // The length of the expected list sets how many rows are evaluated, so a row added to a case
    // also lengthens its run.
    for (const auto &c : cases)
        EXPECT_EQ(f.evalRows(c.formula, int(c.rows.size())), c.rows) << c.formula;
}

// Functions are named by hand here, so a new one is covered only once its name is added.
TEST(NumberAndListFunctionsTest, HelpExamplesGiveTheirResults)
{
    FormulaFixture f;
    for (const char *name : {"MAX", "MIN", "FIRST", "LAST", "COUNT", "COUNTUNIQUE", "SUM", "AVERAGE", "MEDIAN",
                             "SEQUENCE", "MOD", "QUOTIENT", "SEQPICK"}) {
        const FormulaRegistryEntry *entry = FormulaRegistry::instance().find(name);
        ASSERT_NE(entry, nullptr) << name;
        ASSERT_FALSE(entry->function->example.isEmpty()) << name;
        // One example may hold several formulas joined by " or ", and each must give the same
        // exampleResult. An example therefore cannot contain " or " inside a text of its own.
        for (const QString &example : entry->function->example.split(" or "))
            EXPECT_EQ(f.text(example), entry->function->exampleResult) << example.toStdString();
    }
}

} // namespace
} // namespace qv
