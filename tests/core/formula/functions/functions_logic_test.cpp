#include "support/formula_test_support.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::FormulaFixture;

namespace {

FormulaFixture fixture()
{
    FormulaFixture f;
    f.column("e", qv::test::emptyValue())
        .column("n", FormulaValue::real(12))
        .column("i", FormulaValue::integer(12))
        .column("d1", FormulaValue::dateTime(1000))
        .column("d2", FormulaValue::dateTime(2000, true))
        .column("l", FormulaValue::list({FormulaValue::integer(1)}))
        .variable("v", FormulaValue::text("x"));
    return f;
}

// Expected "#ERROR(msg)" for language errors; "fail" for any general failure.
void expectAll(const FormulaFixture &f, std::initializer_list<std::pair<const char *, const char *>> cases)
{
    for (const auto &[expr, expected] : cases) {
        const FormulaResult r = f.eval(QString::fromUtf8(expr));
        if (QByteArray(expected) == "fail") {
            EXPECT_TRUE(!r.ok() && !r.failure().isFormulaError())
                << expr << " gave " << FormulaFixture::shown(r).toStdString();
            continue;
        }
        EXPECT_EQ(FormulaFixture::shown(r), QString::fromUtf8(expected)) << expr;
        if (!r.ok()) {
            EXPECT_TRUE(r.failure().isFormulaError()) << expr;
        }
    }
}

} // namespace

TEST(LogicFunctions, References)
{
    expectAll(fixture(),
              {
                  {"COLUMN(\"n\")", "12"},
                  {"COLUMN(\"e\")", ""},
                  {"COLUMN(\"zz\")", "fail"},
                  {"COLUMN(1)", "fail"},
                  {"COLUMN(\"n\" + \"\")", "12"},
                  {"VAR(\"v\")", "x"},
                  {"VAR(\"none\")", ""},
                  {"VAR(TRUE)", "fail"},
              });
}

TEST(LogicFunctions, Comparisons)
{
    expectAll(fixture(),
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
                  {"GT(\"b\", \"a\")", "fail"},
                  {"GT(COLUMN(\"e\"), 1)", "fail"},
                  {"GT(COLUMN(\"d1\"), 1)", "fail"},
                  {"LT(TRUE, 1)", "fail"},
              });
}

TEST(LogicFunctions, AndOrNotIf)
{
    expectAll(fixture(),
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
                  {"IF(TRUE)", "fail"},
              });
}
