/*
 * Runs formulas that read cells and variables, compare values and combine conditions, against one
 * small set of sample data. Each test builds that data anew and hands it to expectShown with pairs
 * of formula and expected display text, so a result's kind is seen only through how it prints. The
 * expected texts keep two sorts of failure apart: #FAIL, and #ERROR with the error's own text.
 */
#include "support/formula_test_support.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::expectShown;
using qv::test::FormulaFixture;

namespace {

// Columns n and i hold the same number as a real and as an integer, so a case can tell numeric
// equality from equality of kind. The cases also rely on what is absent: adding a column zz or a
// variable none would change their results.
FormulaFixture fixture()
{
    FormulaFixture f;
    f.emptyColumn("e")
        .column("n", FormulaValue::real(12))
        .column("i", FormulaValue::integer(12))
        .column("d1", FormulaValue::dateTime(1000))
        .column("d2", FormulaValue::dateTime(2000, true))
        .column("l", FormulaValue::list({FormulaValue::integer(1)}))
        .variable("v", FormulaValue::text("x"));
    return f;
}

} // namespace

// An unknown column fails, while an unknown variable reads as empty. The name must be text but may
// be computed: "n" + "" still finds column n, whereas 1 and TRUE fail.
TEST(LogicFunctions, References)
{
    expectShown(fixture(),
                {
                    {"COLUMN(\"n\")", "12"},
                    {"COLUMN(\"e\")", "<empty>"},
                    {"COLUMN(\"zz\")", "#FAIL"},
                    {"COLUMN(1)", "#FAIL"},
                    {"COLUMN(\"n\" + \"\")", "12"},
                    {"VAR(\"v\")", "x"},
                    {"VAR(\"none\")", "<empty>"},
                    {"VAR(TRUE)", "#FAIL"},
                });
}

// EQ looks past integer against real but not past number against text. Two reads of column l are
// equal, yet two SPLIT calls with the same items are not, so equal contents do not make lists
// equal. With 0 / 0 both GT and LTE are FALSE, so neither may be computed by negating the other.
// Ordering a number against a date-time fails.
TEST(LogicFunctions, Comparisons)
{
    expectShown(fixture(),
                {
                    {"EQ(1, \"1\")", "FALSE"},
                    {"EQ(COLUMN(\"e\"), COLUMN(\"e\"))", "TRUE"},
                    {"EQ(COLUMN(\"i\"), COLUMN(\"n\"))", "TRUE"},
                    {"EQ(\"a\", \"A\")", "FALSE"},
                    {"EQ(COLUMN(\"l\"), COLUMN(\"l\"))", "TRUE"},
                    {"EQ(SPLIT(\"a\",\"-\"), SPLIT(\"a\",\"-\"))", "FALSE"},
                    {"EQ(TRUE, TRUE)", "TRUE"},
                    {"GT(2, 1)", "TRUE"},
                    {"GT(COLUMN(\"i\"), 11.5)", "TRUE"},
                    {"GTE(1, 1)", "TRUE"},
                    {"LT(1, 1)", "FALSE"},
                    {"LTE(1, 1)", "TRUE"},
                    {"GT(0 / 0, 1)", "FALSE"},
                    {"LTE(0 / 0, 1)", "FALSE"},
                    {"GT(COLUMN(\"d2\"), COLUMN(\"d1\"))", "TRUE"},
                    {"LT(COLUMN(\"d2\"), COLUMN(\"d1\"))", "FALSE"},
                    {"GT(\"b\", \"a\")", "#FAIL"},
                    {"GT(COLUMN(\"e\"), 1)", "#FAIL"},
                    {"GT(COLUMN(\"d1\"), 1)", "#FAIL"},
                    {"LT(TRUE, 1)", "#FAIL"},
                });
}

// AND and OR leave empty arguments out, and having none left is an error. AND(FALSE, "yes") is an
// error too, so AND must not stop at the first FALSE. An empty condition sends IF to its second
// branch, but NOT of an empty value is FALSE, not TRUE.
TEST(LogicFunctions, AndOrNotIf)
{
    expectShown(fixture(),
                {
                    {"AND(TRUE, COLUMN(\"e\"))", "TRUE"},
                    {"AND(1, \"true\", 0)", "FALSE"},
                    {"AND(COLUMN(\"e\"), COLUMN(\"e\"))", "#ERROR(error)"},
                    {"AND(\"yes\")", "#ERROR(error)"},
                    {"AND(FALSE, \"yes\")", "#ERROR(error)"},
                    {"OR(COLUMN(\"e\"))", "#ERROR(not enough params)"},
                    {"OR(0, COLUMN(\"e\"), \"TRUE\")", "TRUE"},
                    {"OR(FALSE, 0)", "FALSE"},
                    {"OR(\"yes\")", "#ERROR(invalid param)"},
                    {"NOT(COLUMN(\"e\"))", "FALSE"},
                    {"NOT(0)", "TRUE"},
                    {"NOT(\"x\")", "#ERROR(error)"},
                    {"IF(COLUMN(\"e\"), 1, 2)", "2"},
                    {"IF(\"TRUE\", COLUMN(\"l\"), 2)", "1"},
                    {"IF(\"x\", 1, 2)", "#ERROR(invalid)"},
                    // The branch not taken is never evaluated.
                    {"IF(TRUE, 1, COLUMN(\"zz\"))", "1"},
                    {"IF(FALSE, COLUMN(\"zz\"), \"b\")", "b"},
                    // A call the parser rejects for its count still runs.
                    {"IF(TRUE)", "#FAIL"},
                });
}
