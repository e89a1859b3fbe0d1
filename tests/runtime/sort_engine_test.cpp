/*
 * Pins the row order that runSortStage leaves in a RunState, along with its progress reports, its
 * failure on a missing column and its behaviour when cancelled. Small tables have their expected
 * order written out by hand. Larger ones are filled by modular arithmetic, so each run sees the
 * same data, and several are compared with std::stable_sort under RowComparator on the unsorted
 * input. Those tables carry the input row number in a column: it is unique, so comparing that
 * column alone settles where every row went, ties included.
 */
#include "runtime/sort_engine.h"

#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/stage_progress.h"
#include "support/run_table.h"

#include "support/await_task.h"
#include "support/parallel_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {
namespace {

using test::I;
using test::N;
using test::T;

// Runs the stage to its end on the event loop.
void sortNow(const SortConfig &config, RunState &state, StageProgress &progress)
{
    // A failure inside the stage comes out of awaitTask as an exception, which the missing-column
    // test relies on.
    RunContext context;
    test::awaitTask(runSortStage(config, context, state, progress));
}

// The pairs become conditions in the order given, so the first is the main key and later ones
// settle its ties; true means ascending.
SortConfig sortBy(std::initializer_list<std::pair<const char *, bool>> keys)
{
    SortConfig config;
    for (const auto &[id, ascending] : keys) {
        SortCondition c;
        c.columnId = QString::fromUtf8(id);
        c.ascending = ascending;
        config.conditions.append(c);
    }
    return config;
}

TEST(SortStage, OrdersEmptyCellsFirstAndUnconvertibleCellsLastInEitherDirection)
{
    // Direction turns round only the cells that convert: 10 and 9 swap between the first two cases
    // while n/a stays last, and in the third the empty cell stays first although the sort
    // descends. NaN comes after the other numbers, and B comes before a because its code unit is
    // lower (0x42 against 0x61).
    struct Case {
        ColumnType type;
        std::vector<FormulaValue> cells;
        bool ascending;
        QStringList expected;
    } cases[] = {
        {ColumnType::number, {I(10), I(9), T("n/a")}, true, {"9", "10", "n/a"}},
        {ColumnType::number, {I(10), I(9), T("n/a")}, false, {"10", "9", "n/a"}},
        {ColumnType::number, {I(2), {}, I(1)}, false, {"<none>", "2", "1"}},
        {ColumnType::number, {N(NAN), I(1), N(-INFINITY), N(NAN), I(-1)}, true, {"-Infinity", "-1", "1", "NaN", "NaN"}},
        {ColumnType::text, {T("a"), T("B"), T("b"), {}}, true, {"<none>", "B", "a", "b"}},
    };
    for (const Case &c : cases) {
        RunState state = test::runTable({{"k", c.type}}, {});
        for (const FormulaValue &v : c.cells)
            state.rows.appendRow(std::vector<FormulaValue>{v});
        StageProgress progress;
        sortNow(sortBy({{"k", c.ascending}}), state, progress);
        EXPECT_EQ(test::columnTexts(state, 0), c.expected) << c.expected.join(u' ').toStdString();
    }
}

TEST(SortStage, UsesLaterKeysOnTiesButNotWhenBothCellsAreEmpty)
{
    // The two rows with an empty a come first and keep 9 before 3, although b ascending would swap
    // them. Then w gives 5, and the two x rows tie on a, so b puts 1 before 2.
    RunState state = test::runTable({{"a", ColumnType::text}, {"b", ColumnType::number}},
                                    {{T("x"), I(2)}, {{}, I(9)}, {T("x"), I(1)}, {{}, I(3)}, {T("w"), I(5)}});
    StageProgress progress;
    sortNow(sortBy({{"a", true}, {"b", true}}), state, progress);
    // Rows with no first-key cell stay as they came (the sort is stable).
    EXPECT_EQ(test::columnTexts(state, 1), (QStringList{"9", "3", "5", "1", "2"}));
}

TEST(SortStage, ReportsHalfwayAfterAsManyComparisonsAsRowsAndFailsOnAMissingColumn)
{
    RunState state = test::runTable({{"k", ColumnType::number}}, {{I(4)}, {I(3)}, {I(2)}, {I(1)}});
    std::vector<double> reports;
    StageProgress progress;
    // Records the fraction at the moment of each report, so the check below covers the whole
    // sequence: one report at half, one at the end and none besides.
    progress.listener = [&] { reports.push_back(progress.fraction); };
    sortNow(sortBy({{"k", true}}), state, progress);
    EXPECT_EQ(reports, (std::vector<double>{0.5, 1.0}));
    EXPECT_THROW(sortNow(sortBy({{"gone", true}}), state, progress), RunError);
}

TEST(SortStage, ASortThatYieldsOftenOrdersLikeAStableSortWithTheSameComparator)
{
    const std::vector<FormulaValue> numbers{{},           T("n/a"), N(-0.0), N(0.0), N(NAN), N(INFINITY),
                                            N(-INFINITY), N(-2.5),  I(3),    N(3.0), I(-7),  N(1e300)};
    const std::vector<FormulaValue> texts{{}, T("b"), T("A"), T("a"), T(""), T("ab"), T("a\u00e9")};
    const std::vector<FormulaValue> dates{{},
                                          FormulaValue::dateTime(-5),
                                          FormulaValue::dateTime(0),
                                          FormulaValue::dateTime(7),
                                          T("2024-01-02T00:00:00"),
                                          T("no date")};
    const std::vector<SortConfig> configs{sortBy({{"k", false}}), sortBy({{"t", true}, {"k", true}}),
                                          sortBy({{"k", false}, {"t", true}, {"d", false}}),
                                          sortBy({{"d", true}, {"k", true}, {"t", false}})};
    for (const std::size_t n : {std::size_t(2), std::size_t(33), std::size_t(5000)}) {
        RunState state = test::runTable(
            {{"k", ColumnType::number}, {"t", ColumnType::text}, {"d", ColumnType::date}, {"row", ColumnType::number}},
            {});
        for (std::size_t i = 0; i < n; ++i) {
            // Scatters the rows without a random source. The factor is no multiple of the prime
            // 1009, so h takes all 1009 values before it repeats: with 5,000 rows, rows 0, 1009
            // and 2018 hold the same cells apart from the row number and tie on every key. Row 1
            // has h = 939, which picks numbers[3] (0.0), texts[1] (b) and dates[3] (7).
            const std::size_t h = (i * 2654435761u) % 1009;
            state.rows.appendRow(std::vector<FormulaValue>{numbers[h % numbers.size()], texts[h % texts.size()],
                                                           dates[h % dates.size()], I(std::int64_t(i))});
        }
        for (const SortConfig &config : configs) {
            // Each config sorts its own copy, because state must keep the input order for the
            // expected rows and for the next config.
            RunState sorted = state;
            std::vector<TableRow> expected;
            for (std::size_t i = 0; i < n; ++i)
                expected.push_back(state.rows.row(i));
            const RowComparator comparator(config, state);
            // Testing for < 0 gives the strict ordering stable_sort requires: rows that compare
            // equal are less neither way and keep their input order.
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const TableRow &a, const TableRow &b) { return comparator.compare(a, b) < 0; });

            // sortNow does not fit here, as it builds a default context and this test needs one
            // that makes the stage yield often.
            RunContext everyStepYields(nullptr, {}, 0);
            StageProgress progress;
            test::awaitTask(runSortStage(config, everyStepYields, sorted, progress), 20000);
            ASSERT_EQ(sorted.rows.rowCount(), n);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(sorted.rows.cell(i, 3).asInteger(), expected[i].cell(3).asInteger())
                    << n << " rows, " << config.conditions.size() << " keys, at " << i;
            EXPECT_EQ(progress.fraction, 1.0);
        }
    }
}

// Columns as a loaded file holds them (typed, with a few cells of other kinds), sorted on several
// threads: the order must be a stable sort's under the row comparator, ties and all.
TEST(SortStage, SortsTypedColumnsOnSeveralThreadsInAStableSortsOrder)
{
    // Nothing reads this object again, but it has to live as long as the sorts below, which are
    // meant to use several threads even at 70 rows.
    const test::SmallParallelThreshold parallel;
    const char *cities[] = {"Oslo", "oslo", "Bern", "", "Åre", "Zug"};
    for (const std::size_t n : {std::size_t(70), std::size_t(6000)}) {
        RunState state = test::runTable({{"city", ColumnType::text},
                                         {"price", ColumnType::number},
                                         {"qty", ColumnType::number},
                                         {"day", ColumnType::date},
                                         {"row", ColumnType::number}},
                                        {});
        for (std::size_t i = 0; i < n; ++i) {
            // The prime 100003 is above both row counts, so no two rows share an h; ties come from
            // the small remainders below, such as h % 5 and h % 7.
            const std::size_t h = (i * 2654435761u) % 100003;
            // Rarely a cell of another kind, an empty cell or an error, in every column.
            const bool odd = h % 41 == 0;
            // Both flags can be set, as for h = 1148 (41 * 28, and 37 * 31 + 1); odd then wins,
            // since it is tested first below.
            const bool empty = h % 37 == 1;
            const FormulaValue city = odd ? I(std::int64_t(h % 3)) : empty ? FormulaValue() : T(cities[h % 6]);
            const FormulaValue price = odd ? T("#ERROR") : empty ? FormulaValue() : N(double(h % 13) - 6.5);
            // The odd quantity is a real 2.0 among the integers 0 to 4, so equal values of two
            // kinds meet in one column.
            const FormulaValue qty = odd ? N(2.0) : I(std::int64_t(h % 5));
            const FormulaValue day = odd ? T("2024-01-02T00:00:00") : FormulaValue::dateTime(std::int64_t(h % 7));
            state.rows.appendRow(std::vector<FormulaValue>{city, price, qty, day, I(std::int64_t(i))});
        }
        for (const SortConfig &config :
             {sortBy({{"city", true}, {"price", false}}), sortBy({{"qty", true}}),
              sortBy({{"day", false}, {"city", false}, {"qty", true}}), sortBy({{"city", false}}),
              sortBy({{"city", false}, {"qty", true}, {"price", true}})}) {
            std::vector<std::int64_t> expected;
            {
                std::vector<TableRow> rows;
                for (std::size_t i = 0; i < n; ++i)
                    rows.push_back(state.rows.row(i));
                const RowComparator comparator(config, state);
                std::stable_sort(rows.begin(), rows.end(),
                                 [&](const TableRow &a, const TableRow &b) { return comparator.compare(a, b) < 0; });
                for (const TableRow &row : rows)
                    expected.push_back(row.cell(4).asInteger());
            }
            RunState sorted = state;
            StageProgress progress;
            sortNow(config, sorted, progress);
            std::vector<std::int64_t> got;
            for (std::size_t i = 0; i < n; ++i)
                got.push_back(sorted.rows.cell(i, 4).asInteger());
            // Must stop the test on a mismatch, because the loop below uses got[i] as a row index
            // into the unsorted state.
            ASSERT_EQ(got, expected) << n << " rows, " << config.conditions.size() << " keys";
            // Every column moved with its rows.
            for (std::size_t i = 0; i < n; i += 97)
                EXPECT_EQ(plainText(sorted.rows.cell(i, 0)), plainText(state.rows.cell(std::size_t(got[i]), 0)));
        }
    }
}

// Text keys of many distinct pool texts, sorted on several threads: texts whose first eight units tie
// and whose tails differ, texts shorter than that, the empty text given as a null and as an empty
// string, a U+0000 unit, Latin-1 and wider texts side by side, and surrogate pairs, which come before
// U+E000 to U+FFFF in code-unit order though they are characters above them. The order must be a
// stable sort's under the row comparator, in either direction and at any key position, behind a
// number key of few values and of many.
TEST(SortStage, TextKeysOfManyValuesOrderByCodeUnitsOnSeveralThreads)
{
    const test::SmallParallelThreshold parallel;
    // The third head is exactly eight units long, the fourth differs from it in the eighth, and
    // the fifth shares all eight and goes on. U+1F600 is stored as D83D DE00 and so sorts below
    // U+E000. Eight times U+00FF, the highest unit that fits in a byte, still comes before a
    // single U+0100.
    const std::u16string heads[] = {u"",
                                    u"a",
                                    u"abcdefgh",
                                    u"abcdefg\u00e9",
                                    u"abcdefgh\u03a9",
                                    u"\U0001F600",
                                    u"\uE000",
                                    u"\uFF5E",
                                    u"\u00ff\u00ff\u00ff\u00ff\u00ff\u00ff\u00ff\u00ff",
                                    u"\u0100"};
    // The U+0000 tail is built from a count and a character, because a literal passed as a pointer
    // would end at its first null and give an empty string.
    const std::u16string tails[] = {u"",           u"x",           std::u16string(1, u'\0'), u"\u00e9\u00e9",
                                    u"\U0001F600", u"zzzzzzzzzzzz"};
    // Passes the length, so a U+0000 unit does not cut the text short. Empty input still has a
    // non-null data pointer and gives an empty string, not a null one.
    const auto text = [](const std::u16string &units) {
        return FormulaValue::text(QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size())));
    };
    const std::size_t n = 12000;
    RunState state = test::runTable({{"t", ColumnType::text},
                                     {"u", ColumnType::text},
                                     {"k", ColumnType::number},
                                     {"row", ColumnType::number},
                                     {"x", ColumnType::number},
                                     {"id", ColumnType::text}},
                                    {});
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t h = (i * 2654435761u) % 100003;
        // Splits h like a number with mixed digits: ten heads, six tails, ninety suffixes. For h =
        // 12345 that is head 5, tail 4 (1234 % 6) and number 25 (205 % 90), so t holds U+1F600
        // twice followed by ~25, and u the same without ~25.
        const std::u16string &head = heads[h % 10];
        const std::u16string &tail = tails[(h / 10) % 6];
        const std::size_t number = (h / 60) % 90;
        // Many values (about 5,400), and few (60); now and then the null text or no cell at all; and
        // one text a row.
        FormulaValue many = text(head + tail + (number ? u"~" + QString::number(number).toStdU16String() : u""));
        FormulaValue few = text(head + tail);
        // Has to follow both assignments, as it overrides them. Row 0 has h = 0 and meets both
        // conditions: its t becomes the null text, its u an empty cell.
        if (h % 53 == 0)
            many = FormulaValue::text(QString());
        if (h % 47 == 0)
            few = FormulaValue();
        // x repeats after 6,007 rows, so rows i and i + 6007 tie on it. The id texts do not
        // repeat: 12011 is above the row count and shares no factor with 7919.
        state.rows.appendRow(std::vector<FormulaValue>{
            many, few, I(std::int64_t(h % 3)), I(std::int64_t(i)), N(double(i * 7919 % 6007) / 7),
            h % 61 ? text(QString::number(i * 7919 % 12011).toStdU16String()) : FormulaValue()});
    }
    for (const SortConfig &config :
         {sortBy({{"t", true}}), sortBy({{"t", false}}), sortBy({{"k", true}, {"t", false}}),
          sortBy({{"t", true}, {"k", false}}), sortBy({{"u", false}, {"k", true}}),
          sortBy({{"k", false}, {"u", true}, {"t", true}}), sortBy({{"x", false}, {"t", true}}), sortBy({{"x", true}}),
          sortBy({{"id", false}})}) {
        std::vector<std::int64_t> expected;
        {
            std::vector<TableRow> rows;
            for (std::size_t i = 0; i < n; ++i)
                rows.push_back(state.rows.row(i));
            const RowComparator comparator(config, state);
            std::stable_sort(rows.begin(), rows.end(),
                             [&](const TableRow &a, const TableRow &b) { return comparator.compare(a, b) < 0; });
            for (const TableRow &row : rows)
                expected.push_back(row.cell(3).asInteger());
        }
        RunState sorted = state;
        StageProgress progress;
        sortNow(config, sorted, progress);
        std::vector<std::int64_t> got;
        for (std::size_t i = 0; i < n; ++i)
            got.push_back(sorted.rows.cell(i, 3).asInteger());
        ASSERT_EQ(got, expected) << config.conditions.size() << " keys, first "
                                 << config.conditions[0].columnId.toStdString();
    }
    // The comparator's order is the code units' itself.
    RunState sorted = state;
    StageProgress progress;
    sortNow(sortBy({{"t", true}}), sorted, progress);
    std::vector<std::u16string> seen;
    for (std::size_t i = 0; i < n; ++i) {
        const std::u16string t = sorted.rows.cell(i, 0).asText().toStdU16String();
        if (seen.empty() || seen.back() != t)
            seen.push_back(t);
    }
    // The loop over the configs measures the stage against RowComparator; here plain u16string
    // comparison, unit by unit, is the judge. A text found in two separate runs would be in seen
    // twice, and std::unique would then return an earlier end.
    std::vector<std::u16string> byUnits = seen;
    std::sort(byUnits.begin(), byUnits.end());
    EXPECT_EQ(std::unique(byUnits.begin(), byUnits.end()), byUnits.end()) << "equal texts sorted apart";
    EXPECT_TRUE(seen == byUnits);
}

// Buckets of the first key too large to sort on one thread are each sorted on every core.
TEST(SortStage, BucketsOfManyRowsAreSortedOnEveryCoreInAStableSortsOrder)
{
    const test::SmallParallelThreshold parallel;
    const std::size_t n = 150000;
    RunState state =
        test::runTable({{"g", ColumnType::text}, {"v", ColumnType::number}, {"row", ColumnType::number}}, {});
    // Gives 50,000 rows to a and 100,000 to b. v has at most 40,000 values, so rows tie on both
    // keys: rows 1 and 100004 are both in b with v = 7919, and row 1 has to come first.
    for (std::size_t i = 0; i < n; ++i)
        state.rows.appendRow(std::vector<FormulaValue>{T(i % 3 ? "b" : "a"), I(std::int64_t(i * 7919 % 100003 % 40000)),
                                                       I(std::int64_t(i))});
    StageProgress progress;
    sortNow(sortBy({{"g", true}, {"v", false}}), state, progress);
    ASSERT_EQ(state.rows.rowCount(), n);
    std::vector<bool> seen(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t row = state.rows.cell(i, 2).asInteger();
        // With n rows in the table and no row number seen twice, no input row can have been lost.
        ASSERT_FALSE(seen[std::size_t(row)]) << "row " << row << " twice";
        seen[std::size_t(row)] = true;
        if (i == 0)
            continue;
        const QString g = state.rows.cell(i, 0).asText();
        const QString before = state.rows.cell(i - 1, 0).asText();
        const std::int64_t v = state.rows.cell(i, 1).asInteger();
        const std::int64_t vBefore = state.rows.cell(i - 1, 1).asInteger();
        // States the order without RowComparator: g ascending, v descending, then the input row
        // ascending, which is what stability means for ties. Checking neighbours is enough because
        // the relation is transitive.
        const bool ordered = before < g
            || (before == g && (vBefore > v || (vBefore == v && state.rows.cell(i - 1, 2).asInteger() < row)));
        ASSERT_TRUE(ordered) << "at " << i;
    }
}

TEST(SortStage, ACancelledSortLeavesTheTableAsItWas)
{
    const test::SmallParallelThreshold parallel;
    RunState state = test::runTable({{"k", ColumnType::number}}, {});
    for (int i = 0; i < 500; ++i)
        state.rows.appendRow(std::vector<FormulaValue>{N(double(500 - i))});
    CancelToken cancel;
    // Cancelled before the stage starts, so the sort meets the request however fast it runs.
    cancel.cancel();
    RunContext context(nullptr, cancel);
    StageProgress progress;
    EXPECT_THROW(test::awaitTask(runSortStage(sortBy({{"k", true}}), context, state, progress)), RunCancelled);
    // The input runs from 500 down to 1, so a finished ascending sort would have put 1 in this
    // cell.
    EXPECT_EQ(state.rows.cell(0, 0).asReal(), 500.0);
}

} // namespace
} // namespace qv
