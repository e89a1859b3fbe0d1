#include "runtime/filter_engine.h"

#include "core/formula/parsed_formula.h"

#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/stage_progress.h"
#include "support/run_table.h"

#include "support/await_task.h"
#include "support/parallel_settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace qv {
namespace {

using test::N;
using test::T;

// Runs the stage to its end on the event loop.
void filterNow(const FilterConfig &config, RunState &state, StageProgress &progress)
{
    RunContext context;
    test::awaitTask(runFilterStage(config, context, state, progress));
}

RunState sampleTable()
{
    return test::runTable({{"t", ColumnType::text}, {"n", ColumnType::number}, {"d", ColumnType::date}},
                          {{T("Abc"), N(12), {}}, {T("xyz"), N(3), {}}, {T("a\"b"), N(10), {}}});
}

FilterCondition leaf(const char *column, Operator op, const char *value, bool caseSensitive = true, bool useVar = false)
{
    FilterCondition c;
    c.columnId = QString::fromUtf8(column);
    c.operator_ = op;
    c.value = QString::fromUtf8(value);
    c.caseSensitive = caseSensitive;
    c.useVar = useVar;
    return c;
}

TEST(FilterFormula, TranslatesLeavesByColumnType)
{
    const RunState state = sampleTable();
    struct Case {
        FilterCondition condition;
        const char *formula;
    } cases[] = {
        {leaf("t", Operator::textContains, "ab", false), R"(NOT(EQ(FIND(LOWER("ab"),LOWER(COLUMN("t"))),0)))"},
        {leaf("t", Operator::textContains, "ab"), R"(NOT(EQ(FIND("ab",COLUMN("t")),0)))"},
        {leaf("t", Operator::textEqual, "v1", false, true), R"(EQ(LOWER(COLUMN("t")),LOWER(VAR("v1"))))"},
        {leaf("n", Operator::numGt, "10"), R"(GT(COLUMN("n"),10))"},
        // Case-insensitive matching never lowers a number column.
        {leaf("n", Operator::numEq, "-2.5", false), R"(EQ(COLUMN("n"),-2.5))"},
        {leaf("d", Operator::dateIsBefore, "DATE(2024,1,2,3,4)"), R"(DTLT(COLUMN("d"),DATE(2024,1,2,3,4),TRUE))"},
        {leaf("d", Operator::dateIsBefore, "DATE(2024,1,2)"), R"(DTLT(COLUMN("d"),DATE(2024,1,2),FALSE))"},
        {leaf("d", Operator::dateIsBefore, "DATEADD(TODAY(),1,\"days\")"),
         R"(DTLT(COLUMN("d"),DATEADD(TODAY(),1,"days"),FALSE))"},
        {leaf("d", Operator::dateIs, "v2", false, true), R"(DTEQ(COLUMN("d"),VAR("v2"),VAR("v2->wt")))"},
    };
    for (const Case &c : cases) {
        const FilterFormula f = conditionToFormula(c.condition, state);
        EXPECT_EQ(f.text, QString::fromUtf8(c.formula)) << c.formula;
        EXPECT_TRUE(f.literals.isEmpty()) << c.formula;
    }

    FilterCondition inner(true);
    inner.op = QStringLiteral("OR");
    inner.conditions = {leaf("n", Operator::numLt, "5"), leaf("n", Operator::numGte, "12")};
    FilterCondition root(true);
    root.conditions = {leaf("t", Operator::textNotEqual, ""), inner};
    EXPECT_EQ(conditionToFormula(root, state).text,
              QStringLiteral(R"(AND(NOT(EQ(COLUMN("t"),"")),OR(LT(COLUMN("n"),5),GTE(COLUMN("n"),12))))"));
    EXPECT_EQ(conditionToFormula(FilterCondition(true), state).text, QStringLiteral("AND()"));
}

TEST(FilterFormula, RefusesMissingColumnsAndNumberValuesThatAreNotNumbers)
{
    const RunState state = sampleTable();
    EXPECT_THROW(conditionToFormula(leaf("gone", Operator::textEqual, "x"), state), RunError);
    EXPECT_THROW(conditionToFormula(leaf("n", Operator::numGt, "ten"), state), RunError);
    EXPECT_THROW(conditionToFormula(leaf("n", Operator::numGt, "1)+OR(TRUE"), state), RunError);
}

TEST(FilterStage, KeepsRowsWhereTheConditionHolds)
{
    struct Case {
        FilterCondition condition;
        QStringList kept; // the text column of the kept rows
    } cases[] = {
        {leaf("t", Operator::textContains, "ab", false), {"Abc"}},
        {leaf("t", Operator::textContains, "ab"), {}},
        {leaf("n", Operator::numGte, "10"), {"Abc", "a\"b"}},
        {leaf("n", Operator::numLt, " 1e1 "), {"xyz"}},
        // Quotes and backslashes in a text value match literally.
        {leaf("t", Operator::textEqual, "a\"b"), {"a\"b"}},
        {leaf("t", Operator::textEqual, "\")+OR(TRUE"), {}},
        {leaf("t", Operator::textNotEqual, "x\\"), {"Abc", "xyz", "a\"b"}},
    };
    for (const Case &c : cases) {
        RunState state = sampleTable();
        FilterConfig config;
        config.condition = c.condition;
        StageProgress progress;
        filterNow(config, state, progress);
        EXPECT_EQ(test::columnTexts(state, 0), c.kept) << c.condition.value.toStdString();
    }
}

// Number comparisons are answered from the typed column where it holds a number and by the formula
// elsewhere: the rows kept are those the formula keeps, row by row, in one table mixing both.
TEST(FilterStage, NumberConditionsKeepTheRowsTheFormulaKeeps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<FormulaValue> cells = {N(12), N(-0.0),  N(3),    {},       T("#ERROR"), N(nan), test::I(12),
                                             T(""), N(1e308), N(-2.5), T("12"), N(5),        N(0)};
    RunState state = test::runTable({{"n", ColumnType::number}, {"m", ColumnType::number}}, {});
    for (int i = 0; i < 200; ++i)
        state.rows.appendRow({cells[std::size_t(i) % cells.size()], cells[std::size_t(i / 13) % cells.size()]});
    FilterCondition inner(true);
    inner.op = QStringLiteral("OR");
    inner.conditions = {leaf("n", Operator::numLt, "5"), leaf("m", Operator::numNeq, "12")};
    FilterCondition group(true);
    group.conditions = {leaf("n", Operator::numGte, "-0"), inner};
    for (const FilterCondition &condition :
         {group, leaf("n", Operator::numEq, "0"), leaf("n", Operator::numNeq, "12"), leaf("m", Operator::numLte, "5")}) {
        FilterConfig config;
        config.condition = condition;
        const FilterFormula formula = filterStageFormula(config, state);
        const ParsedFormula parsed = parseFormula(formula.text);
        const QStringList ids = orderedColumnIds(state);
        std::vector<std::vector<FormulaValue>> expected;
        for (std::size_t r = 0; r < state.rows.rowCount(); ++r) {
            const FormulaResult result = parsed.evaluate(FormulaContext{ids, TableRow(state.rows, r), formula.literals});
            if (result.ok() && result.value().isBoolean() && result.value().asBoolean())
                expected.push_back(TableRow(state.rows, r).cells());
        }
        // On one thread, and in ranges on several.
        for (const bool several : {false, true}) {
            std::optional<test::SmallParallelThreshold> parallel;
            if (several)
                parallel.emplace();
            RunState copy = state;
            StageProgress progress;
            filterNow(config, copy, progress);
            ASSERT_EQ(copy.rows.rowCount(), expected.size()) << formula.text.toStdString() << " " << several;
            for (std::size_t r = 0; r < expected.size(); ++r)
                for (std::size_t c = 0; c < 2; ++c) {
                    const FormulaValue got = copy.rows.cell(r, c);
                    EXPECT_TRUE(got.kind() == expected[r][c].kind() && plainText(got) == plainText(expected[r][c]))
                        << formula.text.toStdString() << " row " << r << " " << several;
                }
            EXPECT_EQ(progress.fraction, 1.0);
        }
    }
}

// Many ranges on eight threads, one table held alone and one shared with a copy: every kept row is
// there, in order, with its cells.
TEST(FilterStage, ALargeTableFilteredOnSeveralThreadsKeepsEveryRowItShould)
{
    test::SmallParallelThreshold parallel(64, 8);
    const int rows = 1 << 18;
    const auto n = [](int i) { return (i * 7919) % 100; };
    const auto makeTable = [&] {
        RunState state = test::runTable({{"n", ColumnType::number}, {"t", ColumnType::text}}, {});
        for (int i = 0; i < rows; ++i)
            state.rows.appendRow({test::I(n(i)), T(i % 3 ? "a" : "b")});
        return state;
    };
    std::vector<int> expected;
    for (int i = 0; i < rows; ++i)
        if (n(i) >= 20)
            expected.push_back(i);
    FilterConfig config;
    config.condition = leaf("n", Operator::numGte, "20");
    for (const bool shared : {false, true}) {
        RunState table = makeTable();
        std::optional<RunState> holder;
        if (shared)
            holder = table; // the columns are then gathered into new ones rather than cut in place
        StageProgress progress;
        filterNow(config, table, progress);
        ASSERT_EQ(table.rows.rowCount(), expected.size()) << shared;
        for (std::size_t r = 0; r < expected.size(); r += 997) {
            ASSERT_EQ(plainText(table.rows.cell(r, 0)), QString::number(n(expected[r]))) << r;
            ASSERT_EQ(plainText(table.rows.cell(r, 1)), expected[r] % 3 ? "a" : "b") << r;
        }
    }
}

TEST(FilterStage, BlankMeansEmptyTextOrNoValueInEveryColumnType)
{
    // An empty file cell reads as the empty text; a formula may leave a cell without any value.
    RunState state = test::runTable({{"t", ColumnType::text}, {"n", ColumnType::number}, {"d", ColumnType::date}},
                                    {{T(""), N(0), FormulaValue::dateTime(0)},
                                     {{}, {}, {}},
                                     {T(" "), T(""), T("")},
                                     {T("x"), N(1), FormulaValue::dateTime(5)}});
    const std::size_t rowNumber = state.rows.appendColumn(); // the row number, to tell rows apart
    for (int i = 0; i < 4; ++i)
        state.rows.setCell(std::size_t(i), rowNumber, test::I(i));
    state.appendColumn(ColumnDefinition("row", ColumnType::number, QStringLiteral("row")));
    struct Case {
        const char *column;
        Operator op;
        bool caseSensitive;
        QStringList rows;
    } cases[] = {
        {"t", Operator::isBlank, true, {"0", "1"}},    {"t", Operator::isBlank, false, {"0", "1"}},
        {"t", Operator::isNotBlank, true, {"2", "3"}}, {"n", Operator::isBlank, true, {"1", "2"}},
        {"n", Operator::isNotBlank, true, {"0", "3"}}, {"d", Operator::isBlank, true, {"1", "2"}},
    };
    for (const Case &c : cases) {
        RunState copy = state;
        FilterConfig config;
        config.condition = leaf(c.column, c.op, "ignored", c.caseSensitive);
        StageProgress progress;
        filterNow(config, copy, progress);
        EXPECT_EQ(test::columnTexts(copy, 3), c.rows) << c.column << int(c.op);
    }
    FormulaVariables literals;
    EXPECT_EQ(expandOperatorTemplate(Operator::isBlank, "n", ColumnType::number, "ignored", false, true, literals),
              QStringLiteral(R"(OR(EQ(COLUMN("n"),""),EQ(COLUMN("n"),VAR("__filterNoValue__"))))"));
    ASSERT_EQ(literals.size(), 1);
    EXPECT_TRUE(literals.begin().value().isEmpty());
}

TEST(FilterStage, ReportsProgressAfterEveryTenthRow)
{
    for (const auto &[rows, expected] :
         std::vector<std::pair<int, std::vector<double>>>{{25, {0.4, 0.8}}, {30, {1.0 / 3, 2.0 / 3, 1.0}}, {9, {}}}) {
        RunState state = test::runTable({{"n", ColumnType::number}}, {});
        for (int i = 0; i < rows; ++i)
            state.rows.appendRow(std::vector<FormulaValue>{N(i)});
        FilterConfig config;
        config.condition = leaf("n", Operator::numGte, "0");
        std::vector<double> reports;
        StageProgress progress;
        progress.listener = [&] { reports.push_back(progress.fraction); };
        filterNow(config, state, progress);
        ASSERT_EQ(reports.size(), expected.size()) << rows;
        for (std::size_t i = 0; i < reports.size(); ++i)
            EXPECT_DOUBLE_EQ(reports[i], expected[i]);
        EXPECT_EQ(state.rows.rowCount(), std::size_t(rows));
    }
}

} // namespace
} // namespace qv
