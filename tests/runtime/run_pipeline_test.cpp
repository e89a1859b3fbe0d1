/*
 * Runs pipelines in process over small in-memory tables, and checks what a run reports, in which
 * order, and what it leaves in the table. PipelineRun binds a table to a run request and turns the
 * callbacks into a list of event texts; most checks compare that list and then open the outputs
 * collected beside it. Its start() waits for the run and lets the failure through, so after a
 * throw the events still show how far the run came. Events and outputs add up and the table is
 * changed in place, so a second run needs a fresh PipelineRun.
 */
#include "runtime/run_pipeline.h"

#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"
#include "support/await_task.h"
#include "support/parallel_settings.h"
#include "support/run_table.h"
#include "tables/csv/csv_source.h"
#include "tables/export/export_error.h"
#include "tables/xlsx/xlsx_source.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <optional>

namespace qv {
namespace {

using test::N;
using test::T;

// Five rows: names a to e with the numbers 1 to 5.
RunState fiveRows()
{
    // The ids "name" and "n" are fixed names for the helpers below: filterStage compares "n", and
    // exportOf writes "name" unless told otherwise.
    RunState state = test::runTable({{"name", ColumnType::text}, {"n", ColumnType::number}}, {});
    const char *names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i)
        state.rows.appendRow(std::vector<FormulaValue>{T(names[i]), N(i + 1)});
    return state;
}

// The input columns are taken from the table's own column map, so the pipeline's definition and
// the table cannot disagree about ids or types.
Pipeline pipelineOver(const RunState &state)
{
    Pipeline pipeline;
    for (const auto &[id, column] : state.columnMap)
        pipeline.input.columns.append(column.column);
    return pipeline;
}

// One condition on the column "n", with the operand given as text: numGte with "3" over fiveRows()
// keeps c, d and e. saveAs and applyMain are left out by default, which is a state of its own
// beside an empty name and false.
Stage filterStage(Operator op, const char *value, std::optional<QString> saveAs = std::nullopt,
                  std::optional<bool> applyMain = std::nullopt)
{
    FilterCondition leaf;
    leaf.columnId = QStringLiteral("n");
    leaf.operator_ = op;
    leaf.value = QString::fromUtf8(value);
    FilterConfig config;
    config.condition.conditions = {leaf};
    Stage stage;
    stage.name = QStringLiteral("filter ") + leaf.value;
    stage.type = StageType::filter;
    stage.config = config;
    stage.saveAs = std::move(saveAs);
    stage.applyMain = applyMain;
    return stage;
}

// Both "" and "__MAIN_TABLE__" as the table mean the main table. The default single column keeps
// the expected CSV contents down to the row names.
ExportSpec exportOf(const char *table, const char *format, const char *fileName, const char *sheet = "Sheet1",
                    QStringList columns = {QStringLiteral("name")})
{
    ExportSpec spec{QString::fromUtf8(table), QString::fromUtf8(format)};
    spec.fileName = QString::fromUtf8(fileName);
    spec.sheetName = QString::fromUtf8(sheet);
    for (const QString &id : columns)
        spec.configs.append(ExportColumnConfig(id));
    return spec;
}

// The first column of a CSV output, header left out.
QStringList csvColumn(const RunOutputPtr &output)
{
    QStringList lines = QString::fromUtf8(output->openBytes()).split(QStringLiteral("\r\n"));
    // A split gives at least one entry even for empty bytes, so there is a first one to remove.
    lines.removeFirst();
    // The cut is made at the first comma, quoted or not, so this helper suits only first columns
    // whose values hold no comma.
    for (QString &line : lines)
        line = line.section(u',', 0, 0);
    return lines;
}

// The path is taken by value so that the coroutine keeps its own copy. The counter is only pointed
// to and must outlive the task.
QCoro::Task<QString> lookUp(QString path, int *count)
{
    ++*count;
    co_return path;
}

// One run: what was reported, in order, and how it ended.
struct PipelineRun {
    // The folder goes away with this object, and every file staged under it too.
    QTemporaryDir temp;
    // The run works on this very table, so after start() it holds the result, or whatever a failed
    // or cancelled run left.
    RunState state;
    std::vector<StageProgress> progress;
    QStringList events; // "stage N" and "output NAME", in the order they came
    // The handles are shared: a test can keep one and open it after this object is gone.
    std::vector<std::pair<QString, RunOutputPtr>> outputs;
    // Counts how often the run asked for its temporary folder. A preview must leave it at zero.
    int temporaryLookups = 0;
    // Set it before start(), which copies it into the request. A small value reaches the limit
    // with five rows; the header counts as one row.
    qsizetype sheetRowLimit = kMaxSheetRows;

    explicit PipelineRun(RunState initial) : state(std::move(initial)) { }

    // The caller passes the context when it needs to cancel the run. A negative stageCount means
    // the whole pipeline, and afterStage is called once each finished stage has been recorded.
    void start(const Pipeline &pipeline, RunContext &context, bool preview = false, int stageCount = -1,
               std::function<void(int)> afterStage = {})
    {
        // One entry for each stage must exist before the run, which gets a pointer to this vector.
        // Resizing keeps the entries already there, so a listener that a test attached beforehand
        // survives.
        progress.resize(std::size_t(pipeline.stages.size()));
        const QString tempPath = temp.path();
        RunRequest request{.context = context, .state = state, .pipeline = pipeline, .progress = &progress};
        // The event is added before afterStage is called, so a stage whose callback cancels the
        // run is still listed as done.
        request.onStageDone = [this, afterStage](int done) {
            events << QStringLiteral("stage %1").arg(done);
            if (afterStage)
                afterStage(done);
        };
        request.onOutput = [this](const QString &name, const RunOutputPtr &output) {
            events << QStringLiteral("output ") + name;
            outputs.emplace_back(name, output);
        };
        request.onEmptyOutput = [this](const ExportSpec &spec) { events << QStringLiteral("empty ") + emptyOutputText(spec); };
        // The lambda only calls lookUp and is no coroutine itself: a coroutine lambda would read
        // its captures from the lambda object, which may be gone when the coroutine resumes.
        request.temporaryDirectory = [this, tempPath] { return lookUp(tempPath, &temporaryLookups); };
        request.preview = preview;
        request.sheetRowLimit = sheetRowLimit;
        // Left unset for a negative count, so the request's own default applies, under which all
        // stages run.
        if (stageCount >= 0)
            request.stageCount = stageCount;
        // Waiting here is what lets the callbacks use `this` and the request refer to the caller's
        // pipeline and context: none of them has to outlive this call.
        test::awaitTask(runPipeline(std::move(request)));
    }

    // The context is local, which is enough because the inner start() returns only when the run
    // has ended.
    void start(const Pipeline &pipeline, bool preview = false, int stageCount = -1)
    {
        RunContext context;
        start(pipeline, context, preview, stageCount);
    }

    // Gives null for a name that was not reported, so tests assert the result before they open it.
    // With equal names the first one reported wins.
    RunOutputPtr output(const QString &name) const
    {
        for (const auto &[n, o] : outputs)
            if (n == name)
                return o;
        return nullptr;
    }
};

// The first filter keeps c, d and e, the second keeps numbers up to 4. If the main table is put
// back after the first, the second sees all five rows and leaves a to d; otherwise it leaves c and
// d.
TEST(RunPipeline, SavedTablesAreExportedRightAfterTheirStageAndApplyMainDecidesWhatFollows)
{
    struct Case {
        std::optional<QString> saveAs;
        std::optional<bool> applyMain;
        QStringList saved; // the saved table's export; empty when there is none
        QStringList main;
    } cases[] = {
        {QStringLiteral("T"), false, {"c", "d", "e"}, {"a", "b", "c", "d"}},
        {QStringLiteral("T"), true, {"c", "d", "e"}, {"c", "d"}},
        {QStringLiteral("T"), std::nullopt, {"c", "d", "e"}, {"c", "d"}},
        // Without a saved table applyMain false changes nothing: the stage works on the main table.
        {std::nullopt, false, {}, {"c", "d"}},
        {QStringLiteral(""), false, {}, {"c", "d"}},
        {QStringLiteral("__MAIN_TABLE__"), false, {}, {"c", "d"}},
    };
    for (const Case &c : cases) {
        const std::string label = c.saveAs.value_or(QStringLiteral("<none>")).toStdString() + " "
            + (c.applyMain ? (*c.applyMain ? "true" : "false") : "absent");
        PipelineRun run(fiveRows());
        Pipeline pipeline = pipelineOver(run.state);
        pipeline.stages = {filterStage(Operator::numGte, "3", c.saveAs, c.applyMain),
                           filterStage(Operator::numLte, "4")};
        // The main export is listed first, yet the saved one must be reported first: stages set
        // the order here, not the list. In the cases that save no "T", its export is passed over
        // without an output, an empty notice or a failure.
        pipeline.exports = {exportOf("__MAIN_TABLE__", "csv", "main"), exportOf("T", "csv", "saved")};
        // The context goes on row 0, the row of a. That row is still there at the end only when
        // the main table was put back, which is the one case where its context can be checked.
        run.state.rows.addContext(0, QStringList{QStringLiteral("prompt"), QStringLiteral("answer")});
        run.start(pipeline);
        // A restored table comes back from its copy, which carries no row context.
        if (c.main.first() == QStringLiteral("a")) {
            EXPECT_TRUE(run.state.rows.context(0).empty()) << label;
        }

        QStringList expectedEvents;
        // The saved table's output precedes "stage 1": a stage counts as done only after its
        // exports were made.
        if (!c.saved.isEmpty())
            expectedEvents << QStringLiteral("output saved.csv");
        expectedEvents << QStringLiteral("stage 1") << QStringLiteral("stage 2") << QStringLiteral("output main.csv");
        EXPECT_EQ(run.events, expectedEvents) << label;
        if (!c.saved.isEmpty()) {
            ASSERT_TRUE(run.output(QStringLiteral("saved.csv"))) << label;
            EXPECT_EQ(csvColumn(run.output(QStringLiteral("saved.csv"))), c.saved) << label;
        }
        ASSERT_TRUE(run.output(QStringLiteral("main.csv"))) << label;
        EXPECT_EQ(csvColumn(run.output(QStringLiteral("main.csv"))), c.main) << label;
    }
}

// The count picks the stage whose result is shown. A stage before it that saves a table with
// applyMain false leaves the main table alone, but the last one run keeps its result, or the
// preview would show its input.
TEST(RunPipeline, PreviewRunsUpToTheStageAndKeepsItsResultWithoutReportingAnything)
{
    struct Case {
        int stageCount;
        QStringList rows;
    } cases[] = {
        // The last stage run keeps its result even though it works on a copy.
        {1, {"b", "c", "d", "e"}},
        // Stage 1 worked on a copy, so stage 2 saw all five rows.
        {2, {"a", "b", "c", "d"}},
        // Both saved stages worked on copies; the third sees the input.
        {3, {"c", "d", "e"}},
    };
    for (const Case &c : cases) {
        PipelineRun run(fiveRows());
        Pipeline pipeline = pipelineOver(run.state);
        pipeline.stages = {filterStage(Operator::numGte, "2", QStringLiteral("T"), false),
                           filterStage(Operator::numLte, "4", QStringLiteral("U"), false),
                           filterStage(Operator::numGte, "3")};
        // Exports of all three tables are listed so that the run has something to leave out: the
        // events below must hold stages only.
        pipeline.exports = {exportOf("__MAIN_TABLE__", "xlsx", "main"), exportOf("T", "csv", "saved"),
                            exportOf("U", "csv", "saved2")};
        run.start(pipeline, true, c.stageCount);

        QStringList stages;
        for (int i = 1; i <= c.stageCount; ++i)
            stages << QStringLiteral("stage %1").arg(i);
        EXPECT_EQ(run.events, stages) << c.stageCount;
        // No output is made, so no folder for staged files is asked for either.
        EXPECT_EQ(run.temporaryLookups, 0);
        EXPECT_EQ(test::columnTexts(run.state, 0), c.rows) << c.stageCount;
    }
}

TEST(RunPipeline, TypesTheVariablesBeforeTheFirstStage)
{
    Pipeline pipeline;
    // The names double as ids here. "absent" is declared but gets no text, while the texts below
    // hold "stale", which is not declared.
    pipeline.input.variables = {ColumnDefinition("n1", ColumnType::number, QStringLiteral("n1")),
                                ColumnDefinition("n2", ColumnType::number, QStringLiteral("n2")),
                                ColumnDefinition("n3", ColumnType::number, QStringLiteral("n3")),
                                ColumnDefinition("t", ColumnType::text, QStringLiteral("t")),
                                ColumnDefinition("d", ColumnType::date, QStringLiteral("d")),
                                ColumnDefinition("absent", ColumnType::text, QStringLiteral("absent"))};
    // The key "d->wt" belongs to the date variable "d" and carries its with-time flag, so it is
    // accepted without a declaration of its own.
    FormulaVariables texts{{"n1", T(" 2.5 ")},         {"n2", T("1,5")},     {"n3", T("x")},   {"t", T(" as is ")},
                           {"d", T("DATE(2024,1,2)")}, {"d->wt", T("true")}, {"stale", T("1")}};
    const FormulaVariables typed = typeRunVariables(pipeline, texts);
    // The six are n1, n2, n3, t, d and "d->wt". "stale" is dropped and "absent" is not invented,
    // while n2 and n3 stay in as empty values although their texts are not numbers.
    EXPECT_EQ(typed.size(), 6);
    // Spaces around a number are ignored; those of the text variable further down are kept as they
    // are.
    EXPECT_DOUBLE_EQ(typed.value("n1").asReal(), 2.5);
    EXPECT_TRUE(typed.value("n2").isEmpty()); // a comma decimal is not a number
    EXPECT_TRUE(typed.contains("n2"));
    EXPECT_TRUE(typed.value("n3").isEmpty());
    EXPECT_EQ(typed.value("t").asText(), QStringLiteral(" as is "));
    ASSERT_TRUE(typed.value("d").isDateTime());
    // Only the first ten characters are compared, the date itself, so the check does not depend on
    // how the time part is written.
    EXPECT_EQ(plainText(typed.value("d")).left(10), QStringLiteral("2024-01-02"));
    EXPECT_TRUE(typed.value("d->wt").asBoolean());
    EXPECT_FALSE(typed.contains("stale"));
    EXPECT_FALSE(typed.contains("absent"));

    // A text that gives no date, a quoted text and an unfinished call all end in the same message.
    // The flag has its own: it takes "true" but refuses "yes".
    struct Failure {
        const char *key;
        const char *value;
        const char *message;
    } failures[] = {
        {"d", "1+1", "parse datetime failed"},
        {"d", "\"not a date\"", "parse datetime failed"},
        {"d", "DATE(", "parse datetime failed"},
        {"d->wt", "yes", "invalid"},
    };
    for (const Failure &f : failures) {
        // Each case starts again from the good texts and replaces one key, so only that value can
        // be the cause of the failure.
        FormulaVariables bad = texts;
        bad.insert(QString::fromUtf8(f.key), T(f.value));
        // The run ends before its first stage.
        PipelineRun run(fiveRows());
        // The variables are handed over as plain texts: the run has to type them itself.
        run.state.variables = bad;
        Pipeline withStage = pipeline;
        // This stage would cut the table to three rows. Five rows after the failure prove that it
        // did not run.
        withStage.stages = {filterStage(Operator::numGte, "3")};
        try {
            run.start(withStage);
            ADD_FAILURE() << f.value << " did not fail";
        } catch (const RunError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(f.message)) << f.value;
        }
        EXPECT_TRUE(run.events.isEmpty()) << f.value;
        EXPECT_EQ(run.state.rows.rowCount(), 5u);
    }
}

TEST(RunPipeline, WorkbooksBecomeOneOutputPerFileNameWithoutTheInitialSheet)
{
    // Held by pointer so that the test can destroy the run, its table and its folder, and then
    // open the workbook once more.
    auto owned = std::make_unique<PipelineRun>(fiveRows());
    PipelineRun &run = *owned;
    Pipeline pipeline = pipelineOver(run.state);
    // "T" gets d and e, while applyMain false puts the main table back to five rows for the other
    // exports.
    pipeline.stages = {filterStage(Operator::numGte, "4", QStringLiteral("T"), false)};
    pipeline.exports = {exportOf("__MAIN_TABLE__", "xlsx", "book", "All"), exportOf("T", "xlsx", "book", "Big"),
                        exportOf("__MAIN_TABLE__", "csv", "book"), exportOf("__MAIN_TABLE__", "xlsx", "other")};
    run.start(pipeline);

    // Workbooks are reported after the other outputs, since a later export may still add a sheet:
    // both exports named "book" end in one book.xlsx. The CSV of the same name stays an output of
    // its own.
    EXPECT_EQ(run.events, (QStringList{"stage 1", "output book.csv", "output book.xlsx", "output other.xlsx"}));
    const RunOutputPtr book = run.output(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->kind, QStringLiteral("xlsx"));
    EXPECT_FALSE(book->prepared);
    const std::shared_ptr<const Workbook> decoded = test::awaitTask(decodeWorkbookInBackground(book->openBytes()));
    // The saved table's sheet came first: its export ran right after the stage.
    EXPECT_EQ(decoded->sheetNames(), (QStringList{"Big", "All"}));
    EXPECT_EQ(decoded->sheet(QStringLiteral("Big"))->rows.size(), 3u); // header and d, e
    // The header and all five rows, since the filter only made the saved table.
    EXPECT_EQ(decoded->sheet(QStringLiteral("All"))->rows.size(), 6u);

    // Nothing was written during the run; preparing writes the staged file once.
    const QString staged = run.temp.path() + QStringLiteral("/data/book.xlsx");
    EXPECT_FALSE(QFile::exists(staged));
    test::awaitTask(prepareOutput(book));
    EXPECT_TRUE(book->prepared);
    EXPECT_EQ(book->stagedFile, staged);
    ASSERT_TRUE(QFile::exists(staged));
    // The staged file is removed before the second call, so a file that comes back would show that
    // an output already prepared was written again.
    QFile::remove(staged);
    test::awaitTask(prepareOutput(book));
    EXPECT_FALSE(QFile::exists(staged));

    // The workbook outlives the run's own data. Its bytes are compared as a workbook, since each
    // encoding stamps its archive entries with the time it was made.
    owned.reset();
    // At this point the table, the temporary folder and the staged file are all gone, so the bytes
    // can come only from what the output itself holds.
    const std::shared_ptr<const Workbook> reopened = test::awaitTask(decodeWorkbookInBackground(book->openBytes()));
    EXPECT_EQ(reopened->sheetNames(), decoded->sheetNames());
    for (const QString &name : decoded->sheetNames())
        EXPECT_EQ(reopened->sheet(name)->rows.size(), decoded->sheet(name)->rows.size()) << name.toStdString();
}

// A table without rows makes no file (files and sheets come from rows), and the run says which
// outputs were empty; the others are written as ever.
TEST(RunPipeline, AnExportOfATableWithoutRowsIsReportedEmpty)
{
    PipelineRun run(fiveRows());
    Pipeline pipeline = pipelineOver(run.state);
    // No number is above 9, so the table "none" is saved without rows. The main table is put back,
    // and the second filter leaves d and e.
    pipeline.stages = {filterStage(Operator::numGt, "9", QStringLiteral("none"), false),
                       filterStage(Operator::numGt, "3")};
    // The file name is a formula, worked out for each row: d and e give the two workbooks d.xlsx
    // and e.xlsx.
    ExportSpec named = exportOf("", "xlsx", "=COLUMN(\"name\")");
    named.fileNameFormula = true;
    pipeline.exports = {exportOf("none", "csv", "nothing"), exportOf("", "csv", "big"), named};
    run.start(pipeline);
    // The notice about "none" comes before "stage 1", just as an output of a saved table would.
    EXPECT_EQ(run.events,
              (QStringList{"empty The output \"nothing.csv\" was empty: the table \"none\" has no rows, so no file was written.",
                           "stage 1", "stage 2", "output big.csv", "output d.xlsx", "output e.xlsx"}));

    // Now the main table itself ends up empty. With no row to work out the file name formula on,
    // the notice names the format and the table instead of a file.
    PipelineRun none(fiveRows());
    pipeline.stages = {filterStage(Operator::numGt, "9")};
    pipeline.exports = {named};
    none.start(pipeline);
    EXPECT_EQ(none.events, (QStringList{"stage 1", "empty The xlsx output of the main table was empty: the table has no "
                                                   "rows, so no file was written."}));
    EXPECT_TRUE(none.outputs.empty());
}

TEST(RunPipeline, APipelineWithoutStagesExportsTheInputTable)
{
    // The main table's exports do not wait for a stage: with none, the input goes straight out and
    // no stage event appears.
    PipelineRun run(fiveRows());
    Pipeline pipeline = pipelineOver(run.state);
    pipeline.exports = {exportOf("", "csv", "all")};
    run.start(pipeline);
    EXPECT_EQ(run.events, QStringList{"output all.csv"});
    EXPECT_EQ(csvColumn(run.output(QStringLiteral("all.csv"))), (QStringList{"a", "b", "c", "d", "e"}));
}

// A file's empty fields, unquoted (none) and quoted, and the empty texts a formula makes (an empty
// literal, LOWER of an empty text, a copy of one) are one value: grouping puts them in one group, a
// sort keeps them together in the order of its later keys, and every text starts and ends with the
// empty text. On five rows, and on many, read from the file and grouped, sorted and filtered on
// several threads.
TEST(RunPipeline, EveryEmptyTextIsOneValueInGroupsSortsAndFilters)
{
    for (const int rows : {5, 100000}) {
        SCOPED_TRACE(rows);
        // The optional lets the parallel settings exist for the large table only, and ends them
        // with this pass of the loop.
        std::optional<test::SmallParallelThreshold> parallel;
        if (rows > 5)
            parallel.emplace(64, 5);
        // t by id % 5: none, "", a, "", none. u, a formula: "" where id % 3 is 0, else LOWER(t) or t.
        const char *const fields[] = {"", "", "\"\"", "a", "\"\""};
        // Ids start at 1, so index 0 of the fields serves ids 5, 10 and so on. The first five rows
        // hold: nothing, a quoted empty, a, a quoted empty, nothing.
        QByteArray file = "id,t\n";
        for (int id = 1; id <= rows; ++id)
            file += QByteArray::number(id) + ',' + fields[id % 5] + '\n';
        // These two functions say which rows should be empty without asking the code under test.
        // Id 3 has "a" in t but is a multiple of 3, so its u is empty; id 8 is the first with text
        // in both. With five rows u is therefore empty throughout.
        const auto emptyT = [](int id) { return id % 5 != 3; };
        const auto emptyU = [&](int id) { return id % 3 == 0 || emptyT(id); };
        // Runs one stage on a table read afresh from the CSV bytes, with the formula column "u"
        // added first, and returns the table it leaves. The empty texts thus come from the real
        // reader and the real formulas.
        const auto run = [&](Stage stage) {
            Pipeline pipeline;
            pipeline.input.columns = {ColumnDefinition(QStringLiteral("id"), ColumnType::number, QStringLiteral("id")),
                                      ColumnDefinition(QStringLiteral("t"), ColumnType::text, QStringLiteral("t"))};
            AddColumnConfig add;
            add.column = ColumnDefinition(QStringLiteral("u"), ColumnType::text, QStringLiteral("u"));
            add.column.formula = true;
            // The three branches make an empty text in three ways: a literal, LOWER of t, and t
            // itself. The remainder of the id by 3 picks one, so they are mixed among the rows.
            add.column.value = QStringLiteral(R"(=IF(EQ(MOD(COLUMN("id"),3),0),"",)"
                                              R"(IF(EQ(MOD(COLUMN("id"),3),1),LOWER(COLUMN("t")),COLUMN("t"))))");
            Stage addU;
            addU.name = QStringLiteral("u");
            addU.type = StageType::addColumn;
            addU.config = add;
            pipeline.stages = {addU, std::move(stage)};
            CsvSource source(nullptr);
            source.loadBytes(file);
            source.applyLoadConfig({});
            RuntimeRecord record;
            // Ties each input column to its place in the file: "id" is field 0 and "t" field 1.
            record.mapColumnConfig.set(QStringLiteral("id"), {true, 0, std::nullopt});
            record.mapColumnConfig.set(QStringLiteral("t"), {true, 1, std::nullopt});
            PipelineRun r(createRunState(pipeline, record, source.takeTableRows(pipeline.input, record)));
            r.start(pipeline);
            // The state is a member of a local object, which a plain return would copy; the move
            // hands over the rows instead.
            return std::move(r.state);
        };
        // Positions are looked up by id each time, because a grouped table has other columns than
        // the input. The id must exist, as the result is used unchecked.
        const auto column = [](const RunState &state, const char *id) {
            return state.column(QString::fromUtf8(id))->position;
        };
        const auto ids = [&](const RunState &state) {
            std::vector<int> out;
            for (std::size_t r = 0; r < state.rows.rowCount(); ++r)
                out.push_back(int(state.rows.cell(r, std::size_t(column(state, "id"))).asReal()));
            return out;
        };

        // Groups by t, by u and by both, each group named by its first row with its size.
        for (const QStringList &by : {QStringList{"t"}, QStringList{"u"}, QStringList{"t", "u"}}) {
            SCOPED_TRACE(by.join(u',').toStdString());
            std::vector<std::pair<int, int>> expected; // first row, size
            // Searching this list for every row stays cheap: where t is empty u is too, so there
            // are at most three different keys.
            std::vector<std::pair<bool, bool>> keys;
            for (int id = 1; id <= rows; ++id) {
                // A column that is not grouped by stays false in the key and cannot split a group.
                // For five rows grouped by t the result is (1, 4) and (3, 1): four empty rows
                // starting at id 1, and the single "a" at id 3.
                const std::pair<bool, bool> key{by.contains("t") && emptyT(id), by.contains("u") && emptyU(id)};
                const auto at = std::find(keys.begin(), keys.end(), key);
                if (at == keys.end()) {
                    keys.push_back(key);
                    expected.emplace_back(id, 1);
                } else {
                    ++expected[std::size_t(at - keys.begin())].second;
                }
            }
            GroupConfig group;
            group.byColumns = by;
            // Ids rise with the rows, so the smallest id of a group is its first row. Comparing
            // the two lists below also checks that groups come in the order of their first rows.
            group.aggs = {
                Aggregation(QStringLiteral("first"), GroupOperator::min, QStringLiteral("id"), QStringLiteral("first")),
                Aggregation(QStringLiteral("size"), GroupOperator::count, QStringLiteral("id"),
                            QStringLiteral("size"))};
            Stage stage;
            stage.name = QStringLiteral("group");
            stage.type = StageType::group;
            stage.config = group;
            const RunState grouped = run(stage);
            std::vector<std::pair<int, int>> got;
            for (std::size_t r = 0; r < grouped.rows.rowCount(); ++r)
                got.emplace_back(int(grouped.rows.cell(r, std::size_t(column(grouped, "first"))).asReal()),
                                 int(grouped.rows.cell(r, std::size_t(column(grouped, "size"))).asReal()));
            EXPECT_EQ(got, expected);
            // The first two rows of each group, and each group with one row appended.
            std::size_t firstTwo = 0;
            // A group with a single row can give only that one: for five rows grouped by t, 2 + 1
            // = 3.
            for (const auto &[first, size] : expected)
                firstTwo += std::size_t(std::min(size, 2));
            group.aggs = {};
            group.mode = GroupMode::topn;
            group.limit = 2;
            // The stage holds its own copy of the configuration, so each change to `group` has to
            // be assigned again before the next run.
            stage.config = group;
            EXPECT_EQ(run(stage).rows.rowCount(), firstTwo);
            group.mode = GroupMode::expand;
            group.limit = 0;
            // Every row stays and each group gains one: five rows in two groups become seven.
            group.expandCount = 1;
            stage.config = group;
            EXPECT_EQ(run(stage).rows.rowCount(), std::size_t(rows) + expected.size());
        }

        // Sorts: t ascending, then id descending; u descending, then id ascending.
        const auto sorted = [&](const char *key, bool ascending, bool idAscending) {
            // The id as second key leaves no ties, so there is exactly one right order. It would
            // come out broken if two kinds of empty text were sorted apart.
            SortConfig sort;
            sort.conditions = {SortCondition{QString::fromUtf8(key), ascending},
                               SortCondition{QStringLiteral("id"), idAscending}};
            Stage stage;
            stage.name = QStringLiteral("sort");
            stage.type = StageType::sort;
            stage.config = sort;
            return ids(run(stage));
        };
        std::vector<int> byT;
        // Empty texts sort before "a". Five rows give 5, 4, 2, 1 and then 3.
        for (const bool empty : {true, false})
            for (int id = rows; id >= 1; --id)
                if (emptyT(id) == empty)
                    byT.push_back(id);
        EXPECT_EQ(sorted("t", true, false), byT);
        std::vector<int> byU;
        // Descending puts the texts first and the empty ones last. With five rows all of u is
        // empty, so the ids simply come as 1 to 5.
        for (const bool empty : {false, true})
            for (int id = 1; id <= rows; ++id)
                if (emptyU(id) == empty)
                    byU.push_back(id);
        EXPECT_EQ(sorted("u", false, true), byU);

        // Every text starts and ends with the empty text, and the empty texts equal each other.
        const auto filtered = [&](std::vector<FilterCondition> leaves) {
            // The leaves are joined by "and" as nothing else is set: a row must meet every one of
            // them.
            FilterConfig filter;
            filter.condition.conditions = std::move(leaves);
            Stage stage;
            stage.name = QStringLiteral("filter");
            stage.type = StageType::filter;
            stage.config = filter;
            return ids(run(stage));
        };
        const auto leaf = [](const char *column, Operator op, const char *value) {
            FilterCondition c;
            c.columnId = QString::fromUtf8(column);
            c.operator_ = op;
            c.value = QString::fromUtf8(value);
            return c;
        };
        // The ids 1 to `rows` in file order: these filters must neither drop a row nor move one.
        std::vector<int> all(std::size_t(rows), 0);
        std::iota(all.begin(), all.end(), 1);
        EXPECT_EQ(filtered({leaf("t", Operator::textStartsWith, ""), leaf("u", Operator::textStartsWith, ""),
                            leaf("t", Operator::textEndsWith, ""), leaf("u", Operator::textEndsWith, "")}),
                  all);
        std::vector<int> emptyBoth;
        for (int id = 1; id <= rows; ++id)
            if (emptyT(id) && emptyU(id))
                emptyBoth.push_back(id);
        // One leaf compares with an empty text and the other asks for blank, and both must accept
        // the same values. Five rows leave 1, 2, 4 and 5.
        EXPECT_EQ(filtered({leaf("u", Operator::textEqual, ""), leaf("t", Operator::isBlank, "")}), emptyBoth);
    }
}

TEST(RunPipeline, CancelStopsTheRunBeforeTheNextStepAndReportsNothingFurther)
{
    // Cancelled after the first stage: its saved table was reported, nothing after it.
    {
        PipelineRun run(fiveRows());
        Pipeline pipeline = pipelineOver(run.state);
        // applyMain is left out, so the saved result is also the main table: b to e, four rows,
        // when the cancel comes.
        pipeline.stages = {filterStage(Operator::numGte, "2", QStringLiteral("T")), filterStage(Operator::numGte, "3")};
        pipeline.exports = {exportOf("T", "csv", "saved"), exportOf("__MAIN_TABLE__", "csv", "main"),
                            exportOf("__MAIN_TABLE__", "xlsx", "book")};
        CancelToken cancel;
        RunContext context(nullptr, cancel);
        // The callback cancels between the stages. The second one would leave three rows, so the
        // four counted below show that it did not start.
        EXPECT_THROW(run.start(pipeline, context, false, 2, [&](int) { cancel.cancel(); }), RunCancelled);
        EXPECT_EQ(run.events, (QStringList{"output saved.csv", "stage 1"}));
        EXPECT_EQ(run.state.rows.rowCount(), 4u);
    }
    // Cancelled while a stage runs: the stage stops at its next yield and the table stays whole.
    {
        // The table must be large enough for the filter to report progress and yield several times
        // before it is through.
        RunState big = test::runTable({{"name", ColumnType::text}, {"n", ColumnType::number}}, {});
        for (int i = 0; i < 20000; ++i)
            big.rows.appendRow(std::vector<FormulaValue>{T("x"), N(i)});
        PipelineRun run(std::move(big));
        Pipeline pipeline = pipelineOver(run.state);
        pipeline.stages = {filterStage(Operator::numGte, "10")};
        pipeline.exports = {exportOf("__MAIN_TABLE__", "csv", "main")};
        CancelToken cancel;
        RunContext context(nullptr, cancel);
        // The entry is made before start() so that a listener can be attached; start() then
        // resizes to the same one stage and keeps it.
        run.progress.resize(1);
        // The listener holds a copy of the token, and cancelling the copy reaches the context:
        // copies share one state. It waits for a fifth of the work so that the stage is surely
        // under way.
        run.progress[0].listener = [&run, cancel] {
            if (run.progress[0].fraction > 0.2)
                cancel.cancel();
        };
        EXPECT_THROW(run.start(pipeline, context), RunCancelled);
        EXPECT_TRUE(run.events.isEmpty());
        // All rows are still there although part of them had been looked at: the filter changes
        // the table only when it has finished.
        EXPECT_EQ(run.state.rows.rowCount(), 20000u);
        EXPECT_LT(run.progress[0].fraction, 1.0);
    }
}

TEST(RunPipeline, AFailureEndsTheRunWithItsMessage)
{
    Stage noConfig;
    noConfig.name = QStringLiteral("Empty");
    noConfig.type = StageType::sort;
    Stage missingColumn = filterStage(Operator::numGte, "1");
    std::get<FilterConfig>(*missingColumn.config).condition.conditions[0].columnId = QStringLiteral("gone");
    // A sort dragged above the stage that adds its column: the failure names the column as the
    // user named it.
    SortConfig sort;
    // The sort refers to the column by its id, which differs from its name. The name in the
    // message has to be found in the later stage that defines the column.
    sort.conditions = {SortCondition{QStringLiteral("Tb6M7i"), true}};
    Stage sortFirst;
    sortFirst.name = QStringLiteral("Sort");
    sortFirst.type = StageType::sort;
    sortFirst.config = sort;
    AddColumnConfig add;
    add.column = ColumnDefinition(QStringLiteral("track_artist"), ColumnType::text, QStringLiteral("Tb6M7i"));
    add.column.value = QStringLiteral("x");
    Stage addLater;
    addLater.name = QStringLiteral("Add");
    addLater.type = StageType::addColumn;
    addLater.config = add;
    // So does a request whose body uses that column.
    AddColumnConfig request;
    request.column = ColumnDefinition(QStringLiteral("answer"), ColumnType::text, QStringLiteral("Rq1x9a"));
    request.column.webhook = WebhookConfig{};
    request.column.webhook->method = WebhookMethod::post;
    request.column.webhook->url = QStringLiteral("http://127.0.0.1:9/");
    // The body refers to the column by id as well. The expected message is about the column and
    // not the connection, so the body is checked before a request can fail.
    request.column.webhook->body = QStringLiteral("artist={::COLUMN:Tb6M7i}");
    Stage requestFirst;
    requestFirst.name = QStringLiteral("Ask");
    requestFirst.type = StageType::addColumn;
    requestFirst.config = request;
    // Each case lists the events up to its failure. A failed stage ends the run, so "main" is not
    // exported; a failed export does not, so "last" still comes after it.
    struct Case {
        QList<Stage> stages;
        QList<ExportSpec> exports;
        QString message;
        QStringList events;
    } cases[] = {
        {{filterStage(Operator::numGte, "2"), missingColumn, filterStage(Operator::numGte, "3")},
         {exportOf("", "csv", "main")},
         QStringLiteral("The filter column \"gone\" is not in the table."),
         {"stage 1"}},
        {{noConfig}, {exportOf("", "csv", "main")}, QStringLiteral("The stage \"Empty\" has no configuration."), {}},
        {{sortFirst, addLater},
         {exportOf("", "csv", "main")},
         QStringLiteral("The sort column \"track_artist\" is not in the table."),
         {}},
        {{requestFirst, addLater},
         {exportOf("", "csv", "main")},
         QStringLiteral("The request body uses the column \"track_artist\", which is not in the table"),
         {}},
        {{filterStage(Operator::numGte, "2")},
         {exportOf("", "csv", "first"), exportOf("", "csv", "main", "Sheet1", {QStringLiteral("gone")}),
          exportOf("", "csv", "last")},
         QStringLiteral("The exported column \"gone\" is not in the table."),
         {"stage 1", "output first.csv", "output last.csv"}},
    };
    for (const Case &c : cases) {
        PipelineRun run(fiveRows());
        Pipeline pipeline = pipelineOver(run.state);
        pipeline.stages = c.stages;
        pipeline.exports = c.exports;
        // Stages fail with a RunError and exports with an ExportError. Either is accepted here,
        // and its message is what counts.
        try {
            run.start(pipeline);
            ADD_FAILURE() << c.message.toStdString() << ": no failure";
        } catch (const RunError &e) {
            EXPECT_EQ(e.message(), c.message);
        } catch (const ExportError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(run.events, c.events) << c.message.toStdString();
    }
}

TEST(RunPipeline, AFailedStageKeepsTheOutputsMadeBeforeItWorkbooksIncluded)
{
    Stage missingColumn = filterStage(Operator::numGte, "1");
    std::get<FilterConfig>(*missingColumn.config).condition.conditions[0].columnId = QStringLiteral("gone");
    PipelineRun run(fiveRows());
    Pipeline pipeline = pipelineOver(run.state);
    // The first stage saves d and e as "T" and succeeds; the second names a column that does not
    // exist and ends the run.
    pipeline.stages = {filterStage(Operator::numGte, "4", QStringLiteral("T"), false), missingColumn};
    pipeline.exports = {exportOf("T", "xlsx", "saved", "Big"), exportOf("T", "csv", "saved"),
                        exportOf("__MAIN_TABLE__", "xlsx", "main")};
    EXPECT_THROW(run.start(pipeline), RunError);
    // The CSV went out during stage 1. The workbook is still reported after the failure, since its
    // sheet was complete, while the main table's workbook was never begun.
    EXPECT_EQ(run.events, (QStringList{"output saved.csv", "stage 1", "output saved.xlsx"}));
    const RunOutputPtr book = run.output(QStringLiteral("saved.xlsx"));
    ASSERT_TRUE(book);
    const std::shared_ptr<const Workbook> decoded = test::awaitTask(decodeWorkbookInBackground(book->openBytes()));
    EXPECT_EQ(decoded->sheetNames(), QStringList{"Big"});
    EXPECT_EQ(decoded->sheet(QStringLiteral("Big"))->rows.size(), 3u);
    // An output of a failed run can still be written to its staged file.
    test::awaitTask(prepareOutput(book));
    EXPECT_TRUE(QFile::exists(run.temp.path() + QStringLiteral("/data/saved.xlsx")));
}

TEST(RunPipeline, AWorkbookPastTheSheetRowLimitFailsTheRunAndTheOtherOutputsStay)
{
    PipelineRun run(fiveRows());
    run.sheetRowLimit = 4; // the header and three rows
    Pipeline pipeline = pipelineOver(run.state);
    // "T" fits with its header and two rows. The main table is put back to five rows, which with
    // the header are six and pass the limit of 4.
    pipeline.stages = {filterStage(Operator::numGte, "4", QStringLiteral("T"), false)};
    // Numbers above 2 go to "high": c, d and e with the header are exactly 4 rows, the most
    // allowed. "low" gets a and b, so the same five rows fit once they are split.
    ExportSpec split = exportOf("", "xlsx", "split", "=IF(GT(COLUMN(\"n\"),2),\"high\",\"low\")",
                                {QStringLiteral("name"), QStringLiteral("n")});
    split.sheetNameFormula = true;
    pipeline.exports = {
        exportOf("T", "xlsx", "saved"),      exportOf("", "csv", "all"),   split,
        exportOf("", "xlsx", "big", "Rows"), exportOf("", "csv", "after"), exportOf("", "json", "after")};
    try {
        run.start(pipeline);
        ADD_FAILURE() << "the run did not fail";
    } catch (const ExportError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The sheet \"Rows\" of big.xlsx would get more than 4 rows (its header "
                                 "included), the most a sheet holds. Write this output as CSV or JSON, "
                                 "or give it a sheet name formula that splits its rows among sheets."));
    }
    // No shorter big.xlsx: the outputs before the failure, those after it and the workbooks that
    // are whole are all made.
    EXPECT_EQ(run.events,
              (QStringList{"stage 1", "output all.csv", "output after.csv", "output after.json", "output saved.xlsx",
                           "output split.xlsx"}));
    const RunOutputPtr book = run.output(QStringLiteral("split.xlsx"));
    ASSERT_TRUE(book);
    const std::shared_ptr<const Workbook> decoded = test::awaitTask(decodeWorkbookInBackground(book->openBytes()));
    // Sheets come in the order of their first rows, and row a belongs to "low".
    EXPECT_EQ(decoded->sheetNames(), (QStringList{"low", "high"}));
    EXPECT_EQ(decoded->sheet(QStringLiteral("high"))->rows.size(), 4u);
    EXPECT_EQ(csvColumn(run.output(QStringLiteral("all.csv"))), (QStringList{"a", "b", "c", "d", "e"}));
}

// A saved table's failed export stops neither the later stages nor the main table's exports, and a
// second failure is named with the first (a third that says the same as the first is not repeated).
TEST(RunPipeline, AFailedExportHidesNoOtherOutputNorFailure)
{
    PipelineRun run(fiveRows());
    run.sheetRowLimit = 4;
    Pipeline pipeline = pipelineOver(run.state);
    // The second filter leaves b to e: four rows and a header, one more than the limit.
    pipeline.stages = {filterStage(Operator::numGte, "4", QStringLiteral("T"), false),
                       filterStage(Operator::numGte, "2")};
    // The first and the last export fail with the same text, and "big" with another, so of three
    // failures two lines should remain. Only "main" can succeed.
    pipeline.exports = {exportOf("T", "csv", "saved", "Sheet1", {QStringLiteral("gone")}),
                        exportOf("", "xlsx", "big", "Rows"), exportOf("", "csv", "main"),
                        exportOf("", "json", "also", "Sheet1", {QStringLiteral("gone")})};
    try {
        run.start(pipeline);
        ADD_FAILURE() << "the run did not fail";
    } catch (const ExportError &e) {
        const QStringList lines = e.message().split(u'\n');
        ASSERT_EQ(lines.size(), 2) << e.message().toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("The exported column \"gone\" is not in the table."));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("The sheet \"Rows\" of big.xlsx would get more than 4 rows")))
            << lines[1].toStdString();
    }
    // "stage 1" is reported although its export failed: the failure is kept until the end and does
    // not undo the stage.
    EXPECT_EQ(run.events, (QStringList{"stage 1", "stage 2", "output main.csv"}));
    EXPECT_EQ(csvColumn(run.output(QStringLiteral("main.csv"))), (QStringList{"b", "c", "d", "e"}));

    // A stage that fails after a failed export: both are named, the stage's last.
    Stage missingColumn = filterStage(Operator::numGte, "1");
    std::get<FilterConfig>(*missingColumn.config).condition.conditions[0].columnId = QStringLiteral("gone");
    // A fresh run, because events are added up and the first run has already filtered its table.
    PipelineRun second(fiveRows());
    pipeline.stages[1] = missingColumn;
    try {
        second.start(pipeline);
        ADD_FAILURE() << "the run did not fail";
    } catch (const ExportError &e) {
        // The run still ends in an ExportError, although a stage failed last.
        EXPECT_EQ(e.message(),
                  QStringLiteral("The exported column \"gone\" is not in the table.\n"
                                 "The filter column \"gone\" is not in the table."));
    }
    // The failed stage ends the run before the main table's exports, so "big" adds no failure of
    // its own and "main" no output.
    EXPECT_EQ(second.events, (QStringList{"stage 1"}));
}

} // namespace
} // namespace qv
