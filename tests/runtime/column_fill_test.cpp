/*
 * Drives fillColumn over small in-memory tables and compares the resulting cells and progress
 * reports for each kind of source: fixed values, formulas, HTTP and AI. Most tests build a table,
 * describe a column, and run it through the fill helper, which blocks until the task ends and lets
 * its exceptions through. ProgressLog records each report, so the tests can tell which rows
 * counted as done. The AI tests swap in fake sources through global pointers that are valid only
 * while a FakeAi object lives.
 */
#include "runtime/column_fill.h"

#include "core/datetime/civil_time.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/sources/column_fill_sources.h"
#include "runtime/stage_progress.h"
#include "support/await_task.h"
#include "support/parallel_settings.h"
#include "support/run_table.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string_view>

namespace qv {
namespace {

using test::N;
using test::T;

// The id doubles as the column's name. Whether the value is a formula is set by the flag and not
// derived from a leading "=", so formula cases must pass true.
ColumnDefinition column(const char *id, ColumnType type, const char *value, bool formula = false,
                        const char *format = "")
{
    ColumnDefinition c(QString::fromUtf8(id), type, QString::fromUtf8(id), QString::fromUtf8(format));
    c.value = QString::fromUtf8(value);
    c.formula = formula;
    return c;
}

// Rows 1..count with the number i in "a" and the text "r<i>" in "t".
RunState numberedTable(int count)
{
    // The table starts without rows; they are appended below, so a count of 0 leaves just the two
    // columns.
    RunState state = test::runTable({{"a", ColumnType::number}, {"t", ColumnType::text}}, {});
    for (int i = 1; i <= count; ++i)
        state.rows.appendRow(std::vector<FormulaValue>{N(i), FormulaValue::text(QStringLiteral("r%1").arg(i))});
    return state;
}

FilterCondition leaf(const char *columnId, Operator op, const char *value)
{
    FilterCondition c;
    c.columnId = QString::fromUtf8(columnId);
    c.operator_ = op;
    c.value = QString::fromUtf8(value);
    return c;
}

FilterCondition groupOf(std::vector<FilterCondition> leaves, const char *op = "AND")
{
    // Built as a group: the tests put their single comparisons inside one even when there is only
    // one of them.
    FilterCondition g(true);
    g.op = QString::fromUtf8(op);
    g.conditions = std::move(leaves);
    return g;
}

// Progress reports of one fill, in order.
struct ProgressLog {
    StageProgress progress;
    std::vector<double> reports;
    ProgressLog()
    {
        // The listener keeps the address of this object, so a log must stay where it was created
        // and not be copied or moved while a fill reports to it.
        progress.listener = [this] { reports.push_back(progress.fraction); };
    }
};

void fill(const ColumnDefinition &c, RunState &state, ProgressLog &log, bool isNew = true,
          const std::optional<FilterCondition> &condition = std::nullopt)
{
    // Each fill gets a context of its own, so nothing held there carries over from one call to the
    // next.
    RunContext context;
    test::awaitTask(fillColumn(c, context, isNew, state, log.progress, condition));
}

TEST(ColumnFill, NewColumnTakesEveryRowsCellFromItsSource)
{
    ColumnDefinition http = column("h", ColumnType::number, "");
    http.webhook = WebhookConfig{};
    // For the formatted date, row 1 joins "0", 1 and "/02/2024" to "01/02/2024"; read as day,
    // month, year, that is 1 February. The same product shows as "2.0" in a number column and "2"
    // in a text column, because the column's type decides how the result is stored.
    struct Case {
        const char *name;
        ColumnDefinition column;
        QStringList expected; // plain texts of the new cells of rows a = 1, 2, 3
    } cases[] = {
        {"fixed text", column("c", ColumnType::text, "open"), {"open", "open", "open"}},
        {"fixed text that is no number", column("c", ColumnType::number, "abc"), {"#ERROR", "#ERROR", "#ERROR"}},
        {"fixed number", column("c", ColumnType::number, " 2.5 "), {"2.5", "2.5", "2.5"}},
        {"number formula", column("c", ColumnType::number, "=COLUMN(\"a\")*2", true), {"2.0", "4.0", "6.0"}},
        {"number formula in a text column", column("c", ColumnType::text, "=COLUMN(\"a\")*2", true), {"2", "4", "6"}},
        {"text formula in a number column",
         column("c", ColumnType::number, "=COLUMN(\"t\")", true),
         {"#ERROR", "#ERROR", "#ERROR"}},
        {"date read with the column's format",
         column("c", ColumnType::date, "=JOIN(\"\",\"0\",COLUMN(\"a\"),\"/02/2024\")", true, "{::dd}/{::MM}/{::yyyy}"),
         {"2024-02-01 00:00:00.000", "2024-02-02 00:00:00.000", "2024-02-03 00:00:00.000"}},
        {"date expression",
         column("c", ColumnType::date, "DATE(2024,5,6)"),
         {"2024-05-06 00:00:00.000", "2024-05-06 00:00:00.000", "2024-05-06 00:00:00.000"}},
        // Requests are only sent for text columns; the empty text is no number.
        {"HTTP source of a number column", http, {"#ERROR", "#ERROR", "#ERROR"}},
    };
    for (const Case &c : cases) {
        RunState state = numberedTable(3);
        ProgressLog log;
        fill(c.column, state, log);
        ASSERT_EQ(orderedColumnIds(state), (QStringList{"a", "t", c.column.id})) << c.name;
        EXPECT_EQ(state.column(c.column.id)->position, 2) << c.name;
        EXPECT_EQ(test::columnTexts(state, 2), c.expected) << c.name;
        // One report per row, also where all three cells are #ERROR: a value that does not fit the
        // column's type still counts as a finished row.
        EXPECT_EQ(log.reports, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0})) << c.name;
    }
}

TEST(ColumnFill, DateColumnGetsTodayOfTheFormulaClock)
{
    struct FixedClock {
        // Initialised before the constructor body runs, so it holds the zone that was set before
        // the test changed it.
        QString zone = localTimeZoneId();
        FixedClock()
        {
            setLocalTimeZone(QStringLiteral("UTC"));
            setCurrentMicrosSource([] { return qint64(1709652600) * 1000000; }); // 2024-03-05T15:30:00Z
        }
        ~FixedClock()
        {
            // The clock and zone are global to the process. Restoring them in a destructor keeps
            // later tests unaffected even when this one stops early.
            setCurrentMicrosSource({});
            setLocalTimeZone(zone);
        }
    } clock;
    RunState state = numberedTable(2);
    ProgressLog log;
    // The value has no "=" and the formula flag is off, yet a date column evaluates it. The time
    // of 15:30 is dropped, leaving midnight.
    fill(column("d", ColumnType::date, "TODAY()"), state, log);
    EXPECT_EQ(test::columnTexts(state, 2), (QStringList{"2024-03-05 00:00:00.000", "2024-03-05 00:00:00.000"}));
}

TEST(ColumnFill, FailedEvaluationMarksOnlyItsRowAndIsNotCounted)
{
    RunState state = numberedTable(10);
    state.rows.setCell(3, 0, T("x")); // text times number fails
    ProgressLog log;
    fill(column("c", ColumnType::text, "=COLUMN(\"a\")*2", true), state, log);
    const QStringList cells = test::columnTexts(state, 2);
    EXPECT_EQ(cells, (QStringList{"2", "4", "6", "#ERROR", "10", "12", "14", "16", "18", "20"}));
    // Ten rows but nine reports: the failed fourth row sends none, so the last fraction is 9/10.
    ASSERT_EQ(log.reports.size(), 9u);
    EXPECT_DOUBLE_EQ(log.reports.back(), 0.9);
}

// Column a holds every kind of cell a number column may meet, one a row; b is 2 throughout.
RunState awkwardTable()
{
    const double inf = std::numeric_limits<double>::infinity();
    // The extremes are there for overflow and underflow: doubling 1e308 gives infinity, and 5e-324
    // is the smallest positive double. The text "12" looks like a number but must not be treated
    // as one.
    const FormulaValue cells[] = {
        N(3), N(-0.0), N(std::numeric_limits<double>::quiet_NaN()), N(inf), N(-inf), N(1e308), N(5e-324),
        FormulaValue(), FormulaValue::text(QString()), T(""), T("12"), T("x"), T("#ERROR"),
        FormulaValue::dateTime(86'400'000'000, true), FormulaValue::boolean(true), test::I(7),
        FormulaValue::list({N(1)}), N(-4.5)};
    RunState state = test::runTable({{"a", ColumnType::number}, {"b", ColumnType::number}}, {});
    // With b fixed at 2, a divisor of b-2 is zero in every row.
    for (const FormulaValue &cell : cells)
        state.rows.appendRow(std::vector<FormulaValue>{cell, N(2)});
    return state;
}

// Each cell's kind and text, so that 1 and 1.0, "" and no value tell apart.
QStringList cellsOf(const RunState &state, int position)
{
    QStringList out;
    for (std::size_t r = 0; r < state.rows.rowCount(); ++r) {
        const FormulaValue cell = state.rows.cell(r, std::size_t(position));
        // The number before the colon is the cell's kind, so two cells with the same text but
        // different kinds do not compare equal.
        out << QString::number(int(cell.kind())) + u':' + plainText(cell);
    }
    return out;
}

TEST(ColumnFill, ArithmeticFormulaFillsAsTheGeneralEvaluationDoes)
{
    // IF(TRUE, f, 0) has f's value and failures, but is no plain arithmetic: it takes the general path.
    const char *formulas[] = {"COLUMN(\"a\")*2", "COLUMN(\"a\")/(COLUMN(\"b\")-2)", "-COLUMN(\"a\")+COLUMN(\"b\")"};
    // Each formula is filled twice on equal tables, once as it stands and once wrapped in IF, and
    // both must agree in cells and in progress. A change to the arithmetic path that treats any
    // awkward cell differently shows up here.
    for (const char *formula : formulas) {
        const QString plain = QStringLiteral("=") + QString::fromUtf8(formula);
        const QString general = QStringLiteral("=IF(TRUE,%1,0)").arg(QString::fromUtf8(formula));
        for (const bool isNew : {true, false}) {
            // A new column c, or column a replaced by the formula over its own cells.
            const char *id = isNew ? "c" : "a";
            const int position = isNew ? 2 : 0;
            RunState fast = awkwardTable();
            RunState slow = awkwardTable();
            ProgressLog fastLog;
            ProgressLog slowLog;
            fill(column(id, ColumnType::number, plain.toUtf8().constData(), true), fast, fastLog, isNew);
            fill(column(id, ColumnType::number, general.toUtf8().constData(), true), slow, slowLog, isNew);
            EXPECT_EQ(cellsOf(fast, position), cellsOf(slow, position)) << formula << (isNew ? " new" : " update");
            EXPECT_EQ(fastLog.reports, slowLog.reports) << formula << (isNew ? " new" : " update");
            // The arithmetic path must leave a column of real numbers, even where the replaced
            // column held mixed kinds.
            EXPECT_EQ(fast.rows.column(std::size_t(position)).storage(), TableColumn::Storage::real) << formula;
        }
    }
    // The first formula's cells, spelled out: only real numbers are doubled, an integer becomes a
    // real, and every other kind is an error.
    RunState state = awkwardTable();
    ProgressLog log;
    // Worked through by row: 3 becomes 6.0, 1e308 overflows to Infinity, the integer 7 becomes
    // 14.0, and the text "12" is an error.
    fill(column("c", ColumnType::number, "=COLUMN(\"a\")*2", true), state, log);
    EXPECT_EQ(test::columnTexts(state, 2),
              (QStringList{"6.0", "-0.0", "NaN", "Infinity", "-Infinity", "Infinity", "1e-323", "#ERROR", "#ERROR",
                           "#ERROR", "#ERROR", "#ERROR", "#ERROR", "#ERROR", "#ERROR", "14.0", "#ERROR", "-9.0"}));
}

// Many rows: a column of every awkward kind ("a"), a column of reals only ("p", read by the
// arithmetic path), and texts with gaps ("t").
RunState largeAwkwardTable()
{
    const RunState awkward = awkwardTable();
    RunState state =
        test::runTable({{"a", ColumnType::number}, {"p", ColumnType::number}, {"t", ColumnType::text}}, {});
    // The awkward cells repeat in turn, p runs from 0 to 1999.5 in steps of a half, and every
    // seventh text is missing, starting with row index 3. Any stretch of rows thus holds a mix of
    // kinds.
    for (int i = 0; i < 4000; ++i) {
        const FormulaValue text = i % 7 == 3 ? FormulaValue() : FormulaValue::text(QStringLiteral("r%1").arg(i % 50));
        state.rows.appendRow(std::vector<FormulaValue>{awkward.rows.cell(std::size_t(i) % awkward.rows.rowCount(), 0),
                                                       N(i * 0.5), text});
    }
    return state;
}

TEST(ColumnFill, FormulasWithoutRowStateFillOnSeveralThreadsAsOnOne)
{
    // The cases mix plain arithmetic, branches, text and dates. In the IF case p passes 900 at row
    // index 1801, so the fill changes from reading a to reading t partway through the table.
    struct Case {
        ColumnType type;
        const char *value;
    } cases[] = {
        {ColumnType::number, "=COLUMN(\"p\")*3+COLUMN(\"p\")"},
        {ColumnType::number, "=COLUMN(\"a\")*2+COLUMN(\"p\")"},
        {ColumnType::number, "=IF(COLUMN(\"p\")>900,COLUMN(\"t\"),COLUMN(\"a\"))"},
        {ColumnType::text, "=UPPER(COLUMN(\"t\"))"},
        {ColumnType::text, "=COLUMN(\"a\")"},
        {ColumnType::date, "=DATEADD(COLUMN(\"a\"),1,\"days\")"},
        // Stateful calls keep their order: the sequence counts the rows one by one.
        {ColumnType::number, "=COLUMN(\"p\")+SEQUENCE(1,1)"},
    };
    for (const Case &c : cases) {
        RunState one = largeAwkwardTable();
        RunState several = largeAwkwardTable();
        ProgressLog oneLog;
        ProgressLog severalLog;
        // Filled before the parallel setting exists, so this is the reference result.
        fill(column("c", c.type, c.value, true), one, oneLog);
        {
            // The setting lasts for this block only, which keeps the next case's reference fill
            // free of it.
            const test::SmallParallelThreshold parallel;
            fill(column("c", c.type, c.value, true), several, severalLog);
        }
        EXPECT_EQ(cellsOf(several, 3), cellsOf(one, 3)) << c.value;
        EXPECT_EQ(severalLog.reports.back(), 1.0) << c.value;
    }
    RunState sequence = largeAwkwardTable();
    ProgressLog log;
    const test::SmallParallelThreshold parallel;
    // Multiplying p by 0 leaves only the sequence, so row index i must hold i + 1, for example 334
    // at index 333. Rows evaluated out of order would break this.
    fill(column("c", ColumnType::number, "=COLUMN(\"p\")*0+SEQUENCE(1,1)", true), sequence, log);
    for (std::size_t i = 0; i < sequence.rows.rowCount(); i += 333)
        EXPECT_EQ(sequence.rows.cell(i, 3).asReal(), double(i + 1));
}

TEST(ColumnFill, SequenceContinuesOverTheSelectedRows)
{
    RunState state = numberedTable(6);
    ProgressLog log;
    // Rows with a > 2 and a < 6 are selected: 3, 4, 5.
    const FilterCondition condition = groupOf({leaf("a", Operator::numGt, "2"), leaf("a", Operator::numLt, "6")});
    // The sequence starts at 10 and adds 5 for each selected row. Rows that are passed over use up
    // no step, so rows 3 to 5 get 10, 15 and 20.
    fill(column("t", ColumnType::text, "=SEQUENCE(10,5)", true), state, log, false, condition);
    EXPECT_EQ(test::columnTexts(state, 1), (QStringList{"r1", "r2", "10", "15", "20", "r6"}));
    // The fractions are taken over the three selected rows, not over all six.
    EXPECT_EQ(log.reports, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));

    // A new column's sequence starts at the first row.
    RunState all = numberedTable(3);
    ProgressLog log2;
    fill(column("s", ColumnType::number, "=SEQUENCE(1,1)", true), all, log2);
    EXPECT_EQ(test::columnTexts(all, 2), (QStringList{"1.0", "2.0", "3.0"}));
}

TEST(ColumnFill, UpdateSelectsRowsByCondition)
{
    struct Case {
        const char *name;
        FilterCondition condition;
        QStringList expected; // column "t" afterwards
        std::vector<double> reports;
    } cases[] = {
        {"no row selected", groupOf({leaf("a", Operator::numGt, "100")}), {"a\"b", "ab", "a\"b\\"}, {}},
        // The quote (and a final backslash) cannot be written as a literal; they still match exactly.
        {"text with a double quote", groupOf({leaf("t", Operator::textEqual, "a\"b")}), {"hit", "ab", "a\"b\\"}, {1.0}},
        {"text ending in a backslash",
         groupOf({leaf("t", Operator::textEqual, "a\"b\\")}),
         {"a\"b", "ab", "hit"},
         {1.0}},
        {"two rows", groupOf({leaf("a", Operator::numLt, "3")}), {"hit", "hit", "a\"b\\"}, {0.5, 1.0}},
    };
    for (const Case &c : cases) {
        // The three texts differ only in a quote and a backslash, so a match that dropped or
        // escaped either one wrongly would hit the wrong row.
        RunState state = test::runTable({{"a", ColumnType::number}, {"t", ColumnType::text}},
                                        {{N(1), T("a\"b")}, {N(2), T("ab")}, {N(3), T("a\"b\\")}});
        // A copy taken before the fill, to show that an update leaves the column definitions
        // alone.
        const auto columnsBefore = state.columnMap;
        ProgressLog log;
        fill(column("t", ColumnType::text, "hit"), state, log, false, c.condition);
        EXPECT_EQ(test::columnTexts(state, 1), c.expected) << c.name;
        EXPECT_EQ(log.reports, c.reports) << c.name;
        // With no row selected there is nothing to report, and the fraction stays at 0 instead of
        // jumping to 1.
        EXPECT_EQ(log.progress.fraction, c.reports.empty() ? 0.0 : 1.0) << c.name;
        EXPECT_TRUE(state.columnMap == columnsBefore) << c.name;
        EXPECT_EQ(state.rows.columnCount(), 2u) << c.name;
    }
}

TEST(ColumnFill, HttpSourceWritesTheRequestOutcomeOfEachRow)
{
    // A URL the request source refuses: each row's cell is the failure text, and every row counts.
    RunState state = numberedTable(3);
    ProgressLog log;
    ColumnDefinition c = column("h", ColumnType::text, "");
    c.webhook = WebhookConfig{};
    c.webhook->url = QStringLiteral("ftp://localhost/x");
    fill(c, state, log);
    const QStringList cells = test::columnTexts(state, 2);
    ASSERT_EQ(cells.size(), 3);
    EXPECT_FALSE(cells[0].isEmpty());
    EXPECT_NE(cells[0], QStringLiteral("#ERROR"));
    // A refused request is an ordinary outcome here: its text lands in the cell, the same in each
    // row, and the fill goes on to the end.
    EXPECT_EQ(cells, QStringList(3, cells[0]));
    EXPECT_EQ(log.reports, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));

    // A request that cannot be built ends the fill.
    RunState failing = numberedTable(3);
    ProgressLog failingLog;
    // The formula names a column the table lacks, so no URL can be worked out. That is an error of
    // the whole fill, not of one row.
    c.webhook->url = QStringLiteral("=COLUMN(\"nope\")");
    EXPECT_THROW(fill(c, failing, failingLog), RunError);
    EXPECT_TRUE(failingLog.reports.empty());
}

TEST(ColumnFill, UnknownColumnsFailTheFillWithoutChangingTheTable)
{
    struct Case {
        const char *name;
        ColumnDefinition column;
        std::optional<FilterCondition> condition;
    } cases[] = {
        {"updated column not in the table", column("gone", ColumnType::text, "x"), std::nullopt},
        {"condition on a column not in the table", column("t", ColumnType::text, "x"),
         groupOf({leaf("gone", Operator::textEqual, "r1")})},
        {"new column under an id already in the table", column("t", ColumnType::text, "x"), std::nullopt},
    };
    for (const Case &c : cases) {
        RunState state = numberedTable(3);
        ProgressLog log;
        // The case's name decides how the fill runs: only a name beginning with "new" adds a
        // column, the others update one. Renaming a case can therefore change what it tests.
        const bool isNew = std::string_view(c.name).starts_with("new");
        EXPECT_THROW(fill(c.column, state, log, isNew, c.condition), RunError) << c.name;
        // Still the two original columns: the checks have to come before the first change to the
        // table.
        EXPECT_EQ(state.columnMap.size(), 2) << c.name;
        EXPECT_EQ(test::columnTexts(state, 1), (QStringList{"r1", "r2", "r3"})) << c.name;
        EXPECT_TRUE(log.reports.empty()) << c.name;
    }
}

TEST(ColumnFill, CancellationStopsTheFill)
{
    // Cancelled before the fill: no row is touched.
    {
        RunState state = numberedTable(1000);
        CancelToken token;
        // Cancelled before the context is built, so the fill meets the request at its very first
        // look.
        token.cancel();
        RunContext context(nullptr, token);
        StageProgress progress;
        EXPECT_THROW(test::awaitTask(fillColumn(column("c", ColumnType::text, "x"), context, true, state, progress)),
                     RunCancelled);
        // The new column must not have been added either.
        EXPECT_EQ(state.rows.columnCount(), 2u);
        EXPECT_EQ(progress.fraction, 0.0);
    }
    // Cancelled while it runs (from the progress listener): the fill stops well before the end.
    {
        RunState state = numberedTable(2000);
        CancelToken token;
        // The context is made first and the token cancelled later, so this also relies on the
        // context seeing a cancel made through the test's own token.
        RunContext context(nullptr, token);
        StageProgress progress;
        progress.listener = [&] {
            // 0.005 of 2000 rows is reached after ten rows.
            if (progress.fraction >= 0.005)
                token.cancel();
        };
        EXPECT_THROW(test::awaitTask(fillColumn(column("t", ColumnType::text, "x"), context, false, state, progress)),
                     RunCancelled);
        // Leaves room for the fill to look for cancellation only now and then: it may run on past
        // row ten, but not as far as row 1000.
        EXPECT_LT(progress.fraction, 0.5);
        const QStringList cells = test::columnTexts(state, 1);
        // Cancelling undoes nothing: rows already written keep the new text and the rest keep the
        // old one.
        EXPECT_EQ(cells.first(), QStringLiteral("x"));
        EXPECT_EQ(cells.last(), QStringLiteral("r2000"));
    }
}

// Fake AI sources that record what the fill asks of them.
struct AiLog {
    std::vector<std::size_t> textRequests; // rows per text request
    std::vector<double> progressAtRequest;
    // Counts from 0; the default of -1 matches no request, so none fails.
    int failTextRequest = -1;       // index of the text request that fails
    std::vector<QString> imageRows; // "t" of each image row, in start order
    QString failImageRow;           // that row's image request throws
};
// The sources are plain functions without state of their own, so they find the log through these
// pointers and must not be called while the pointers are null.
AiLog *g_ai = nullptr;
StageProgress *g_progress = nullptr;

QCoro::Task<bool> fakeAutofill(RunContext &, RunState &state, const std::vector<std::size_t> &rows, int position,
                               const TextGenerationConfig &, AiHistory &)
{
    const int index = int(g_ai->textRequests.size());
    g_ai->textRequests.push_back(rows.size());
    g_ai->progressAtRequest.push_back(g_progress->fraction);
    // Returns before writing, so the cells of the failed request stay as they were. The request
    // itself is already in the log.
    if (index == g_ai->failTextRequest)
        co_return false;
    for (const std::size_t row : rows)
        state.rows.setCell(row, std::size_t(position), FormulaValue::text(QStringLiteral("answer")));
    co_return true;
}

QCoro::Task<QString> fakeImage(RunContext &, RunState &, const ImageGenerationConfig &, const TableRow &row)
{
    // Column 1 is "t" in the numbered table, so this fake fits only tables laid out that way.
    const QString t = row.cell(1).asText();
    // Logged before the possible throw, so the failing row appears in the list too.
    g_ai->imageRows.push_back(t);
    if (t == g_ai->failImageRow)
        throw std::runtime_error("image service down");
    co_return QStringLiteral("img-") + t;
}

struct FakeAi {
    AiLog log;
    // Takes the progress of the same log the fill reports to; both must outlive the fill.
    explicit FakeAi(StageProgress &progress)
    {
        g_ai = &log;
        g_progress = &progress;
        setAiFillSources(AiFillSources{fakeAutofill, fakeImage});
    }
    ~FakeAi()
    {
        // The sources go first and the pointers after them. Without this, later tests would still
        // find the fakes installed, and their log would be gone.
        setAiFillSources({});
        g_ai = nullptr;
        g_progress = nullptr;
    }
};

TEST(ColumnFill, AiTextFillsChunksOfFiveAndStopsAfterAFailedRequest)
{
    {
        RunState state = numberedTable(12);
        ProgressLog log;
        FakeAi ai(log.progress);
        ColumnDefinition c = column("c", ColumnType::text, "");
        c.autofill = TextGenerationConfig{};
        fill(c, state, log);
        // Twelve rows make requests of 5, 5 and 2.
        EXPECT_EQ(ai.log.textRequests, (std::vector<std::size_t>{5, 5, 2}));
        // Every finished request adds five to the count, the last one with two rows included, so
        // the final report is 15/12 and a listener has to expect a value above 1.
        EXPECT_EQ(log.reports, (std::vector<double>{5.0 / 12, 10.0 / 12, 15.0 / 12}));
        EXPECT_EQ(test::columnTexts(state, 2), QStringList(12, QStringLiteral("answer")));
    }
    {
        RunState state = numberedTable(12);
        ProgressLog log;
        FakeAi ai(log.progress);
        ai.log.failTextRequest = 1;
        ColumnDefinition c = column("c", ColumnType::text, "");
        c.autofill = TextGenerationConfig{};
        fill(c, state, log);
        EXPECT_EQ(ai.log.textRequests, (std::vector<std::size_t>{5, 5}));
        // The second request fails, so the third is never sent. The first five answers stay, and
        // the other seven cells are empty.
        QStringList expected = QStringList(5, QStringLiteral("answer")) + QStringList(7, QString());
        EXPECT_EQ(test::columnTexts(state, 2), expected);
    }
}

TEST(ColumnFill, AiImageRunsGroupsOfThreeWithinEachChunk)
{
    RunState state = numberedTable(7);
    ProgressLog log;
    FakeAi ai(log.progress);
    ai.log.failImageRow = QStringLiteral("r2");
    ColumnDefinition c = column("c", ColumnType::text, "");
    c.imagen = ImageGenerationConfig{};
    fill(c, state, log);
    // Groups r1-r3 and r4-r5 (first chunk), r6-r7 (second chunk); the failure in the first group leaves
    // r2 with the empty text and does not stop the fill.
    EXPECT_EQ(ai.log.imageRows, (std::vector<QString>{"r1", "r2", "r3", "r4", "r5", "r6", "r7"}));
    EXPECT_EQ(test::columnTexts(state, 2),
              (QStringList{"img-r1", "", "img-r3", "img-r4", "img-r5", "img-r6", "img-r7"}));
    // Seven rows but six reports: the failed r2 is not counted, so the last fraction is 6/7.
    ASSERT_EQ(log.reports.size(), 6u);
    EXPECT_DOUBLE_EQ(log.reports.back(), 6.0 / 7);
}

TEST(ColumnFill, AiColumnWithoutItsSourceFailsBeforeChangingTheTable)
{
    RunState state = numberedTable(2);
    ProgressLog log;
    ColumnDefinition c = column("c", ColumnType::text, "");
    c.imagen = ImageGenerationConfig{};
    // No FakeAi is alive here, so no image source is set. That has to be noticed before the column
    // is added, as the unchanged column list below shows.
    EXPECT_THROW(fill(c, state, log), RunError);
    EXPECT_EQ(orderedColumnIds(state), (QStringList{"a", "t"}));
    EXPECT_EQ(state.rows.columnCount(), 2u);
}

} // namespace
} // namespace qv
