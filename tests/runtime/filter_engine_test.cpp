/*
 * Checks how filter conditions become formula text and which rows the filter stage then keeps. The
 * formula is the reference: conditions are translated, the formula is evaluated row by row over an
 * untouched table, and the stage's result on a copy must match it in rows, order and cells. The
 * larger comparisons run both on one thread and in ranges on several, since the stage may answer a
 * condition without evaluating the formula. Further tests cover the row test that a leading filter
 * offers to the source, blank cells and progress reports. The stage filters the state it is given
 * in place, so each run needs a fresh table or a copy.
 */
#include "runtime/filter_engine.h"

#include "core/formula/parsed_formula.h"

#include "core/model/sort_config.h"
#include "core/model/stage.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_pipeline.h"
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
    // The context is new for each call, so nothing in it carries over from one run to the next.
    // The wait ends with the task, so the caller may read state and progress as soon as this
    // returns.
    RunContext context;
    test::awaitTask(runFilterStage(config, context, state, progress));
}

// Column d has no value in any row, so with this table date conditions are checked only as formula
// text. The third text holds a quote, which a text value has to match literally.
RunState sampleTable()
{
    return test::runTable({{"t", ColumnType::text}, {"n", ColumnType::number}, {"d", ColumnType::date}},
                          {{T("Abc"), N(12), {}}, {T("xyz"), N(3), {}}, {T("a\"b"), N(10), {}}});
}

// With useVar set, value is the name of a variable rather than the value itself: "v1" then becomes
// VAR("v1") in the formula instead of a quoted text.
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
    // Only the columns of this state matter here, as no row is filtered. The column's type decides
    // how a value is written: quoted for text, bare for a number.
    const RunState state = sampleTable();
    struct Case {
        // For dates, the last argument of DTLT and DTEQ follows the value. DATE with five
        // arguments gives TRUE, DATE with three gives FALSE, and a variable v2 takes it from a
        // second variable, "v2->wt".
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
        // These values stand in the formula text itself or are named by VAR, so no literal is
        // recorded. A blank condition does record one, and then the formula can only be evaluated
        // together with its literals.
        EXPECT_TRUE(f.literals.isEmpty()) << c.formula;
    }

    // Constructing with true makes a group, whose conditions are joined by op. The root below
    // leaves op unset and comes out as AND, so only the inner group has to name its OR.
    FilterCondition inner(true);
    inner.op = QStringLiteral("OR");
    inner.conditions = {leaf("n", Operator::numLt, "5"), leaf("n", Operator::numGte, "12")};
    FilterCondition root(true);
    root.conditions = {leaf("t", Operator::textNotEqual, ""), inner};
    EXPECT_EQ(conditionToFormula(root, state).text,
              QStringLiteral(R"(AND(NOT(EQ(COLUMN("t"),"")),OR(LT(COLUMN("n"),5),GTE(COLUMN("n"),12))))"));
    // A group without conditions still gives a call, AND(), rather than an empty text.
    EXPECT_EQ(conditionToFormula(FilterCondition(true), state).text, QStringLiteral("AND()"));
}

TEST(FilterFormula, RefusesMissingColumnsAndNumberValuesThatAreNotNumbers)
{
    // A number is written into the formula without quotes, so the value has to be a number as a
    // whole. Text such as "1)+OR(TRUE" would otherwise close the GT call and add terms of its own.
    // The refusal comes from the translation, before a row is read.
    const RunState state = sampleTable();
    EXPECT_THROW(conditionToFormula(leaf("gone", Operator::textEqual, "x"), state), RunError);
    EXPECT_THROW(conditionToFormula(leaf("n", Operator::numGt, "ten"), state), RunError);
    EXPECT_THROW(conditionToFormula(leaf("n", Operator::numGt, "1)+OR(TRUE"), state), RunError);
}

TEST(FilterStage, KeepsRowsWhereTheConditionHolds)
{
    // Number values are read with surrounding spaces and exponents: " 1e1 " is 10, so of 12, 3 and
    // 10 only the row with 3 is less. Letter case counts unless the leaf says otherwise, so "ab"
    // finds "Abc" only in the first case.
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
        // The stage removes rows from the state, so each case starts from a new table.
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
    // The mix includes cells that a typed number comparison has to treat with care: both zeros,
    // NaN, a cell without a value, and texts inside a number column, one of which reads "12".
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<FormulaValue> cells = {N(12), N(-0.0),  N(3),    {},       T("#ERROR"), N(nan), test::I(12),
                                             T(""), N(1e308), N(-2.5), T("12"), N(5),        N(0)};
    RunState state = test::runTable({{"n", ColumnType::number}, {"m", ColumnType::number}}, {});
    // Column n steps through the 13 cells on each row and m moves on once per 13 rows. The first
    // 169 rows therefore hold every pair of cells once, and the remaining 31 repeat the first
    // pairs.
    for (int i = 0; i < 200; ++i)
        state.rows.appendRow({cells[std::size_t(i) % cells.size()], cells[std::size_t(i / 13) % cells.size()]});
    FilterCondition inner(true);
    inner.op = QStringLiteral("OR");
    inner.conditions = {leaf("n", Operator::numLt, "5"), leaf("m", Operator::numNeq, "12")};
    FilterCondition group(true);
    // Reads as n >= -0 AND (n < 5 OR m <> 12), so one row's answer may combine a typed comparison
    // on one column with a formula result on the other.
    group.conditions = {leaf("n", Operator::numGte, "-0"), inner};
    for (const FilterCondition &condition :
         {group, leaf("n", Operator::numEq, "0"), leaf("n", Operator::numNeq, "12"), leaf("m", Operator::numLte, "5")}) {
        FilterConfig config;
        config.condition = condition;
        // The expected rows come from this formula, evaluated on state itself. The runs below work
        // on copies, so state stays whole for the next condition.
        const FilterFormula formula = filterStageFormula(config, state);
        const ParsedFormula parsed = parseFormula(formula.text);
        const QStringList ids = orderedColumnIds(state);
        std::vector<std::vector<FormulaValue>> expected;
        for (std::size_t r = 0; r < state.rows.rowCount(); ++r) {
            const FormulaResult result = parsed.evaluate(FormulaContext{ids, TableRow(state.rows, r), formula.literals});
            // A row is kept only for a boolean true. An error, or a result of another kind, drops
            // the row just as false does.
            if (result.ok() && result.value().isBoolean() && result.value().asBoolean())
                expected.push_back(TableRow(state.rows, r).cells());
        }
        // On one thread, and in ranges on several.
        for (const bool several : {false, true}) {
            // The setting has to be alive while the stage runs, so it is declared ahead of
            // filterNow in the same scope. Left empty, it gives the run on one thread.
            std::optional<test::SmallParallelThreshold> parallel;
            if (several)
                parallel.emplace();
            RunState copy = state;
            StageProgress progress;
            filterNow(config, copy, progress);
            // The counts must agree before cells are compared, as the loops below index both
            // tables by the same row.
            ASSERT_EQ(copy.rows.rowCount(), expected.size()) << formula.text.toStdString() << " " << several;
            for (std::size_t r = 0; r < expected.size(); ++r)
                for (std::size_t c = 0; c < 2; ++c) {
                    const FormulaValue got = copy.rows.cell(r, c);
                    // Kinds are compared as well as texts, because a text "12" and a number 12 can
                    // print alike. Comparing the printed form also lets a NaN cell match itself,
                    // which comparing the doubles would not.
                    EXPECT_TRUE(got.kind() == expected[r][c].kind() && plainText(got) == plainText(expected[r][c]))
                        << formula.text.toStdString() << " row " << r << " " << several;
                }
            // Progress is reported after every tenth row and 200 is a multiple of ten, so the last
            // report reaches 1.0. A table of 25 rows would stop at 0.8.
            EXPECT_EQ(progress.fraction, 1.0);
        }
    }
}

// Text comparisons are decided once per distinct text, beside number comparisons on typed columns,
// and by the formula wherever a cell is not a typed text: the rows kept are those the formula keeps,
// row by row, for texts of one byte a character and of wide characters alike.
TEST(FilterStage, TextConditionsKeepTheRowsTheFormulaKeeps)
{
    // Besides texts of both widths, the list holds an empty text, a cell without a value and a
    // number, so a text column also has cells that a decision per distinct text does not cover.
    const std::vector<FormulaValue> texts = {
        T("k100"), T("abc"),          T(""),    {},        T("caf\u00e9"), T("\u65e5\u672c\u8a9e"), N(12),
        T("ab"),   T("x\U0001F600y"), T("Abc"), T("a\"b"), T("100")};
    const std::vector<FormulaValue> numbers = {N(3), N(25), {}, T("7"), N(-1)};
    RunState state = test::runTable({{"t", ColumnType::text}, {"n", ColumnType::number}, {"u", ColumnType::text}}, {});
    // Column t changes on every row, n every seven rows and u every five. Each of the 12 entries
    // comes up 25 times in t, so a decision made for one text is used again beside different
    // neighbours.
    for (int i = 0; i < 300; ++i)
        state.rows.appendRow({texts[std::size_t(i) % texts.size()], numbers[std::size_t(i / 7) % numbers.size()],
                              texts[std::size_t(i / 5) % texts.size()]});
    const auto group = [](const char *op, std::vector<FilterCondition> children) {
        FilterCondition g(true);
        g.op = QString::fromUtf8(op);
        g.conditions = std::move(children);
        return g;
    };
    // Six operators times ten values give 60 single leaves. The values include the empty pattern,
    // "00", which ends both "k100" and "100", and "abcd", which is longer than the "abc" it begins
    // with.
    std::vector<FilterCondition> conditions;
    for (const Operator op : {Operator::textEqual, Operator::textNotEqual, Operator::textStartsWith,
                              Operator::textEndsWith, Operator::textContains, Operator::textNotContains})
        for (const char *value :
             {"", "ab", "00", "100", "caf\u00e9", "\u00e9", "\u672c", "\U0001F600y", "a\"b", "abcd"})
            conditions.push_back(leaf("t", op, value));
    conditions.push_back(leaf("t", Operator::isBlank, ""));
    conditions.push_back(leaf("u", Operator::isNotBlank, ""));
    // Two conditions on the same text column are joined with one on a number column, so the
    // results per text and per row have to be combined.
    conditions.push_back(group("AND",
                               {leaf("t", Operator::textNotEqual, "abc"), leaf("t", Operator::textNotEqual, "ab"),
                                leaf("n", Operator::numGt, "2")}));
    conditions.push_back(
        group("OR",
              {leaf("t", Operator::textEndsWith, "00"),
               group("AND", {leaf("u", Operator::textStartsWith, "a"), leaf("n", Operator::numLt, "5")})}));
    // Lower case and a pattern stay with the formula.
    conditions.push_back(
        group("OR", {leaf("t", Operator::textEqual, "abc", false), leaf("u", Operator::textEqual, "ab")}));
    for (const FilterCondition &condition : conditions) {
        FilterConfig config;
        config.condition = condition;
        const FilterFormula formula = filterStageFormula(config, state);
        const ParsedFormula parsed = parseFormula(formula.text);
        const QStringList ids = orderedColumnIds(state);
        // Row numbers are enough here, as the stage runs on copies and the expected cells can
        // still be read from state.
        std::vector<std::size_t> expected;
        for (std::size_t r = 0; r < state.rows.rowCount(); ++r) {
            const FormulaResult result =
                parsed.evaluate(FormulaContext{ids, TableRow(state.rows, r), formula.literals});
            if (result.ok() && result.value().isBoolean() && result.value().asBoolean())
                expected.push_back(r);
        }
        for (const bool several : {false, true}) {
            std::optional<test::SmallParallelThreshold> parallel;
            if (several)
                parallel.emplace();
            RunState copy = state;
            StageProgress progress;
            filterNow(config, copy, progress);
            ASSERT_EQ(copy.rows.rowCount(), expected.size()) << formula.text.toStdString() << " " << several;
            for (std::size_t r = 0; r < expected.size(); ++r)
                for (std::size_t c = 0; c < 3; ++c) {
                    const FormulaValue got = copy.rows.cell(r, c);
                    // Row r of the filtered copy must equal the r-th expected row of the source,
                    // so a change of order fails here even when the count is right.
                    const FormulaValue want = state.rows.cell(expected[r], c);
                    EXPECT_TRUE(got.kind() == want.kind() && plainText(got) == plainText(want))
                        << formula.text.toStdString() << " row " << r << " " << several;
                }
        }
    }
}

// Many ranges on eight threads, one table held alone and one shared with a copy: every kept row is
// there, in order, with its cells.
TEST(FilterStage, ALargeTableFilteredOnSeveralThreadsKeepsEveryRowItShould)
{
    test::SmallParallelThreshold parallel(64, 8);
    const int rows = 1 << 18;
    // 7919 shares no factor with 100, so any 100 consecutive rows take each value from 0 to 99
    // once, and 80 of them pass n >= 20. Row 1 gives 19 and goes, row 2 gives 38 and stays. The
    // largest product, 262143 * 7919 = 2075910417, still fits a 32-bit int; twice as many rows
    // would overflow it.
    const auto n = [](int i) { return (i * 7919) % 100; };
    // Each pass builds its own table instead of copying a common one, since a copy kept elsewhere
    // would make the columns shared in both passes.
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
        // Declared outside the if, so the second owner lives until after the stage has run. If it
        // ended earlier, the table would be held alone again.
        std::optional<RunState> holder;
        if (shared)
            holder = table; // the columns are then gathered into new ones rather than cut in place
        StageProgress progress;
        filterNow(config, table, progress);
        ASSERT_EQ(table.rows.rowCount(), expected.size()) << shared;
        // About 210,000 rows are kept. The count covers them all, and the cells are compared at
        // every 997th.
        for (std::size_t r = 0; r < expected.size(); r += 997) {
            ASSERT_EQ(plainText(table.rows.cell(r, 0)), QString::number(n(expected[r]))) << r;
            ASSERT_EQ(plainText(table.rows.cell(r, 1)), expected[r] % 3 ? "a" : "b") << r;
        }
    }
}

// A first stage that filters the main table on input columns alone is offered to the source as a
// test of its rows: it reads the columns its leaves name and keeps, on a table of some of the rows
// (each call a table of its own), the rows the stage keeps. Anything else is left to the stage.
TEST(FilterStage, AFirstFilterOnInputColumnsBecomesATestOfTheRowsThatKeepsWhatTheStageKeeps)
{
    // Builds a new table on each call, so a run that removes rows does not affect the next. The
    // fourth row has the text "9" in the number column, and the last has no value in t.
    const auto table = [] {
        return test::runTable(
            {{"t", ColumnType::text}, {"n", ColumnType::number}, {"d", ColumnType::date}},
            {{T("ab"), N(3), {}}, {T("cb"), N(1), {}}, {T("x"), N(7), {}}, {T("ab"), T("9"), {}}, {{}, N(5), {}}});
    };
    Pipeline pipeline;
    for (const char *id : {"t", "n", "d"})
        pipeline.input.columns.append(table().column(QString::fromUtf8(id))->column);
    pipeline.input.variables = {ColumnDefinition(QStringLiteral("v"), ColumnType::text, QStringLiteral("v")),
                                ColumnDefinition(QStringLiteral("limit"), ColumnType::number, QStringLiteral("limit"))};
    RuntimeRecord record;
    record.variables.set(QStringLiteral("v"), QStringLiteral("ab"));
    record.variables.set(QStringLiteral("limit"), QStringLiteral(" 4 ")); // a number once the run types it
    // Makes a filter stage with the condition as the only child of the config's root. saveAs and
    // applyMain stay unset unless given, and an unset applyMain still filters the main table.
    const auto first = [](FilterCondition condition, std::optional<QString> saveAs = std::nullopt,
                          std::optional<bool> applyMain = std::nullopt) {
        FilterConfig config;
        config.condition.conditions = {std::move(condition)};
        Stage stage;
        stage.type = StageType::filter;
        stage.config = config;
        stage.saveAs = std::move(saveAs);
        stage.applyMain = applyMain;
        return stage;
    };
    FilterCondition either(true);
    either.op = QStringLiteral("OR");
    either.conditions = {leaf("t", Operator::textEndsWith, "b"), leaf("n", Operator::numGt, "4")};
    struct Offered {
        Stage stage;
        // Positions of the input columns the test reads, not their ids: t is 0 and n is 1. A
        // variable adds no column.
        std::vector<std::size_t> columns;
    } offered[] = {
        {first(either), {0, 1}},
        {first(leaf("t", Operator::textEqual, "v", true, true)), {0}},
        {first(leaf("n", Operator::numGt, "limit", true, true)), {1}},
        {first(leaf("n", Operator::numLte, "3"), QStringLiteral("side")), {1}}, // saved, and the main table too
    };
    for (const Offered &o : offered) {
        Pipeline p = pipeline;
        p.stages = {o.stage};
        // The decision needs only the pipeline and the record, not a table. The result must hold a
        // value before its columns and its test are used below.
        const std::optional<RowTest> rowTest = leadingRowTest(p, record);
        ASSERT_TRUE(rowTest);
        EXPECT_EQ(rowTest->columns, o.columns);
        RunState staged = createRunState(p, record, table().rows);
        staged.variables = typeRunVariables(p, staged.variables); // as the run does before its first stage
        StageProgress progress;
        // Gives the rows to compare with. With v holding "ab", for example, the second case keeps
        // the first and fourth rows.
        filterNow(std::get<FilterConfig>(*o.stage.config), staged, progress);
        // The same test is applied twice, so a second table must get the same answer as the first.
        for (int call = 0; call < 2; ++call) {
            RunTable rows = table().rows;
            // keep only marks rows: the table still has its five rows afterwards, and keepRows
            // then removes those that are not marked.
            const RowMarks kept = rowTest->keep(rows);
            EXPECT_EQ(rows.rowCount(), 5u) << "the table is given back";
            rows.keepRows(kept);
            RunState tested = test::runTable({{"t", ColumnType::text}, {"n", ColumnType::number}}, {});
            tested.rows = std::move(rows);
            EXPECT_EQ(test::columnTexts(tested, 0), test::columnTexts(staged, 0));
            EXPECT_EQ(test::columnTexts(tested, 1), test::columnTexts(staged, 1));
        }
    }

    Stage sort;
    sort.type = StageType::sort;
    sort.config = SortConfig();
    // Each of these has to be refused, for the reason beside it. The fourth saves its result
    // without applying it to the main table, so dropping rows at the source would lose rows that
    // the main table still needs.
    const Stage left[] = {
        first(leaf("d", Operator::dateIsBefore, "TODAY()")),                   // today's date may change meanwhile
        first(leaf("gone", Operator::textEqual, "x")),                         // the stage names what is missing
        first(leaf("n", Operator::numGt, "ten")),                              // the stage refuses it
        first(leaf("n", Operator::numGt, "4"), QStringLiteral("side"), false), // the main table stays whole
        sort,
    };
    for (const Stage &stage : left) {
        Pipeline p = pipeline;
        // The second stage is one that would be offered if it came first, so the refusal shows
        // that the search does not go past the leading stage.
        p.stages = {stage, first(either)};
        EXPECT_FALSE(leadingRowTest(p, record));
    }
    EXPECT_FALSE(leadingRowTest(pipeline, record)) << "no stage";
}

TEST(FilterStage, BlankMeansEmptyTextOrNoValueInEveryColumnType)
{
    // An empty file cell reads as the empty text; a formula may leave a cell without any value.
    RunState state = test::runTable({{"t", ColumnType::text}, {"n", ColumnType::number}, {"d", ColumnType::date}},
                                    {{T(""), N(0), FormulaValue::dateTime(0)},
                                     {{}, {}, {}},
                                     {T(" "), T(""), T("")},
                                     {T("x"), N(1), FormulaValue::dateTime(5)}});
    // The new column is filled in the row storage first and then described in the state. Both put
    // it at position 3, which is where the kept rows are read from below.
    const std::size_t rowNumber = state.rows.appendColumn(); // the row number, to tell rows apart
    for (int i = 0; i < 4; ++i)
        state.rows.setCell(std::size_t(i), rowNumber, test::I(i));
    state.appendColumn(ColumnDefinition("row", ColumnType::number, QStringLiteral("row")));
    // Zero, the date value 0 and a single space are not blank. In n, the first row holds 0 and
    // stays, while the second has no value and the third an empty text, so rows "1" and "2" are
    // the blank ones.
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
    // Blank takes two comparisons: one with the empty text, and one with a variable whose recorded
    // value is empty, which stands for a cell without any value. The value "ignored" does not
    // reach the formula.
    FormulaVariables literals;
    EXPECT_EQ(expandOperatorTemplate(Operator::isBlank, "n", ColumnType::number, "ignored", false, true, literals),
              QStringLiteral(R"(OR(EQ(COLUMN("n"),""),EQ(COLUMN("n"),VAR("__filterNoValue__"))))"));
    ASSERT_EQ(literals.size(), 1);
    EXPECT_TRUE(literals.begin().value().isEmpty());
}

TEST(FilterStage, ReportsProgressAfterEveryTenthRow)
{
    // Pairs a row count with the fractions reported. For 25 rows the reports come after 10 and 20,
    // giving 0.4 and 0.8, and the last five rows add none. Nine rows never reach a report.
    for (const auto &[rows, expected] :
         std::vector<std::pair<int, std::vector<double>>>{{25, {0.4, 0.8}}, {30, {1.0 / 3, 2.0 / 3, 1.0}}, {9, {}}}) {
        RunState state = test::runTable({{"n", ColumnType::number}}, {});
        for (int i = 0; i < rows; ++i)
            state.rows.appendRow(std::vector<FormulaValue>{N(i)});
        FilterConfig config;
        // Every row passes this condition, and the stage has to leave the row count unchanged
        // while it reports.
        config.condition = leaf("n", Operator::numGte, "0");
        std::vector<double> reports;
        StageProgress progress;
        // The listener gets no argument and reads the fraction from the progress object, so the
        // new value has to be stored before the listener is called.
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
