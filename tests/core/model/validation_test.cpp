/*
 * Checks which stage or output pipeline validation reports first, and which columns each stage
 * sees on the way there. The small builders at the top assemble stages and exports onto one base
 * table, and the table-driven tests feed the results to firstValidationFailure and
 * validatePipeline. Stages are followed in order, because a stage can add or drop columns, or save
 * a table, that later stages and exports depend on. The remaining tests look at that walk directly
 * through computeStageContexts, at id clashes, at a JSON round trip and at number parsing in
 * filter values.
 */
#include "core/model/validation.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Part = ValidationFailure::Part;

// The id doubles as the column's name, so the context test can tell an edited copy from the
// original by comparing name with "t".
ColumnDefinition col(const char *id, ColumnType type = ColumnType::text)
{
    return ColumnDefinition(QString::fromLatin1(id), type, QString::fromLatin1(id));
}

// A single comparison, as opposed to the groups built with FilterCondition(true). With useVar set,
// value is the id of an input variable instead of literal text, so "v" resolves on the base
// pipeline while "t", a column, does not.
FilterCondition leaf(const char *columnId, Operator op, const char *value, bool useVar = false)
{
    FilterCondition c(false);
    c.columnId = QString::fromLatin1(columnId);
    c.operator_ = op;
    c.value = QString::fromLatin1(value);
    c.useVar = useVar;
    return c;
}

// An unset saveAs or applyMain stays distinct from an empty name or an explicit false, and the
// scenarios depend on that difference.
Stage stage(StageConfig config, std::optional<QString> saveAs = std::nullopt,
            std::optional<bool> applyMain = std::nullopt)
{
    Stage s;
    s.name = QStringLiteral("s");
    // Has to run before config is moved on the next line, since a moved-from config need no longer
    // tell which kind of stage it was.
    s.type = stageConfigType(config);
    s.config = std::move(config);
    s.saveAs = std::move(saveAs);
    s.applyMain = applyMain;
    return s;
}

// The leaf becomes the one child of the config's root condition, so even the simplest filter is
// checked through a nested list.
Stage filterOn(FilterCondition c)
{
    FilterConfig f;
    f.condition.conditions.push_back(std::move(c));
    return stage(f);
}

Stage addColumn(const char *id, ColumnType type = ColumnType::text, std::optional<QString> saveAs = std::nullopt,
                std::optional<bool> applyMain = std::nullopt)
{
    AddColumnConfig a;
    a.column = col(id, type);
    return stage(a, std::move(saveAs), applyMain);
}

// Serves as a probe for visibility: it passes exactly where the column exists at that point of the
// pipeline, so placing it after another stage shows what that stage did to the main table.
Stage sortBy(const char *id)
{
    SortConfig s;
    s.conditions.append(SortCondition{QString::fromLatin1(id), true});
    return stage(s);
}

// An empty column list is accepted and aggregates without grouping, as the date maximum scenario
// shows. The mode decides what later stages see: aggregation replaces the columns, top-n keeps
// them.
Stage groupBy(QStringList by, QList<Aggregation> aggs, GroupMode mode = GroupMode::aggregation)
{
    GroupConfig g;
    g.byColumns = std::move(by);
    g.aggs = std::move(aggs);
    g.mode = mode;
    return stage(g);
}

// The first argument is the id of the result column and source is the column being read, so
// agg("c", count, "n") turns n into a new column c.
Aggregation agg(const char *id, GroupOperator op, const char *source)
{
    return Aggregation(QString::fromLatin1(id), op, QString::fromLatin1(source), QString::fromLatin1(id));
}

// The table name is resolved against saved tables and the main table. Columns listed as unexported
// follow the exported ones and still get a configuration entry, which is how a scenario can show
// that they are checked as well.
ExportSpec exportOf(const char *table, QStringList columns, QStringList unexported = {})
{
    ExportSpec e(QString::fromLatin1(table), QStringLiteral("csv"));
    for (const auto &c : columns)
        e.configs.append(ExportColumnConfig(c));
    for (const auto &c : unexported)
        e.configs.append(ExportColumnConfig(c, false));
    return e;
}

// Input: t (text), n (number), d (date); variable v.
Pipeline base()
{
    Pipeline p;
    p.name = QStringLiteral("p");
    p.input.columns = {col("t"), col("n", ColumnType::number), col("d", ColumnType::date)};
    p.input.variables = {col("v")};
    return p;
}

// One row of the scenario table. build edits a fresh base pipeline in place, and failure holds the
// expected part and position; the message is not compared here.
struct Scenario {
    const char *name;
    std::function<void(Pipeline &)> build;
    std::optional<ValidationFailure> failure; // none: valid
};

// Zero-based position in the pipeline's stages. The message is left at its default because the
// scenarios compare part and index alone.
std::optional<ValidationFailure> atStage(qsizetype i)
{
    return ValidationFailure{Part::stage, i};
}
// Outputs are counted on their own, from zero in the pipeline's exports, regardless of how many
// stages come before.
std::optional<ValidationFailure> atOutput(qsizetype i)
{
    return ValidationFailure{Part::output, i};
}

TEST(Validation, Scenarios)
{
    const std::vector<Scenario> scenarios = {
        {"no stages and no exports", [](Pipeline &) {}, std::nullopt},
        {"stage without configuration",
         [](Pipeline &p) {
             // The valid sort in front makes the expected index 1, so a check that merely reported
             // the first stage would not pass.
             p.stages = {sortBy("t"), Stage{}};
         },
         atStage(1)},
        {"added column with empty name",
         [](Pipeline &p) {
             AddColumnConfig a;
             p.stages = {stage(a)};
         },
         atStage(0)},
        {"added column whose formula names a missing column",
         [](Pipeline &p) {
             AddColumnConfig a;
             a.column = col("x");
             a.column.formula = true;
             // The base table has no column "nope", yet the stage is expected to be valid: column
             // references inside a formula are not resolved at this point.
             a.column.value = QStringLiteral("=COLUMN(\"nope\")");
             p.stages = {stage(a)};
         },
         std::nullopt},
        {"text operator on a number column",
         [](Pipeline &p) { p.stages = {filterOn(leaf("n", Operator::textEqual, "1"))}; }, atStage(0)},
        {"date operator on a date column",
         [](Pipeline &p) { p.stages = {filterOn(leaf("d", Operator::dateIsBefore, "TODAY()"))}; }, std::nullopt},
        {"blank tests with empty values on every type",
         [](Pipeline &p) {
             p.stages = {filterOn(leaf("t", Operator::isBlank, "")), filterOn(leaf("n", Operator::isNotBlank, "")),
                         filterOn(leaf("d", Operator::isBlank, ""))};
         },
         std::nullopt},
        {"leaf with an empty value", [](Pipeline &p) { p.stages = {filterOn(leaf("t", Operator::textContains, ""))}; },
         atStage(0)},
        {"leaf on a missing column", [](Pipeline &p) { p.stages = {filterOn(leaf("zz", Operator::isBlank, ""))}; },
         atStage(0)},
        {"variable leaf naming a variable",
         [](Pipeline &p) { p.stages = {filterOn(leaf("t", Operator::textEqual, "v", true))}; }, std::nullopt},
        {"variable leaf naming a column",
         [](Pipeline &p) { p.stages = {filterOn(leaf("t", Operator::textEqual, "t", true))}; }, atStage(0)},
        {"variable blank test without a variable",
         [](Pipeline &p) { p.stages = {filterOn(leaf("t", Operator::isBlank, "", true))}; }, atStage(0)},
        {"invalid leaf deep in a group",
         [](Pipeline &p) {
             FilterCondition inner(true);
             inner.op = QStringLiteral("OR");
             // dateIs on the number column n is the mismatch. It comes after a valid sibling and
             // inside a nested group, so the check must descend into groups and go on past the
             // first good leaf.
             inner.conditions = {leaf("t", Operator::isBlank, ""), leaf("n", Operator::dateIs, "x")};
             FilterConfig f;
             f.condition.conditions = {FilterCondition(true), inner};
             p.stages = {stage(f)};
         },
         atStage(0)},
        {"sort on a column an earlier stage added",
         [](Pipeline &p) {
             // x is not in the base table; the sort passes because the walk carries the added
             // column forward to the next stage.
             p.stages = {addColumn("x"), sortBy("x")};
         },
         std::nullopt},
        {"sort on a column an aggregation dropped",
         [](Pipeline &p) {
             // Grouping by t and counting n leaves the columns t and c. The sort on n then fails
             // at stage 1, although n was there when the pipeline began.
             p.stages = {groupBy({QStringLiteral("t")}, {agg("c", GroupOperator::count, "n")}), sortBy("n")};
         },
         atStage(1)},
        {"sort on an aggregation's column",
         [](Pipeline &p) {
             p.stages = {groupBy({QStringLiteral("t")}, {agg("c", GroupOperator::count, "n")}), sortBy("c")};
         },
         std::nullopt},
        {"top-n keeps the columns",
         [](Pipeline &p) {
             p.stages = {groupBy({QStringLiteral("t")}, {}, GroupMode::topn), sortBy("n")};
         },
         std::nullopt},
        {"sum of a text column", [](Pipeline &p) { p.stages = {groupBy({}, {agg("s", GroupOperator::sum, "t")})}; },
         atStage(0)},
        {"date maximum of a date column",
         [](Pipeline &p) { p.stages = {groupBy({}, {agg("m", GroupOperator::dtmax, "d")})}; }, std::nullopt},
        {"aggregation of a missing column",
         [](Pipeline &p) { p.stages = {groupBy({}, {agg("c", GroupOperator::count, "zz")})}; }, atStage(0)},
        {"aggregations are checked in expand mode too",
         [](Pipeline &p) {
             p.stages = {groupBy({QStringLiteral("t")}, {agg("s", GroupOperator::avg, "t")}, GroupMode::expand)};
         },
         atStage(0)},
        {"group by a missing column", [](Pipeline &p) { p.stages = {groupBy({QStringLiteral("zz")}, {})}; },
         atStage(0)},
        {"update of a missing column",
         [](Pipeline &p) {
             UpdateColumnConfig u;
             u.updater.column = col("zz");
             p.stages = {stage(u)};
         },
         atStage(0)},
        {"update with an invalid row filter",
         [](Pipeline &p) {
             UpdateColumnConfig u;
             u.updater.column = col("t");
             u.updater.filter = leaf("t", Operator::numGt, "1");
             p.stages = {stage(u)};
         },
         atStage(0)},
        {"saveAs empty",
         [](Pipeline &p) {
             p.stages = {sortBy("t")};
             // Sets the optional to a present but empty name. Left unset, as sortBy leaves it, the
             // same stage would be valid.
             p.stages[0].saveAs = QString();
         },
         atStage(0)},
        {"copy stage: next stage does not see its column",
         [](Pipeline &p) {
             // With a saved table and applyMain false, x goes into T and the main table passes on
             // unchanged, so the sort sees t, n and d.
             p.stages = {addColumn("x", ColumnType::text, QStringLiteral("T"), false), sortBy("x")};
         },
         atStage(1)},
        {"copy stage: the saved table has its column",
         [](Pipeline &p) {
             p.stages = {addColumn("x", ColumnType::text, QStringLiteral("T"), false)};
             p.exports = {exportOf("T", {QStringLiteral("t"), QStringLiteral("x")})};
         },
         std::nullopt},
        {"copy stage: the main table lacks its column",
         [](Pipeline &p) {
             p.stages = {addColumn("x", ColumnType::text, QStringLiteral("T"), false)};
             // Two exports of the same table: the first uses t and passes, so the failure must
             // carry index 1 for the one asking for x.
             p.exports = {exportOf("__MAIN_TABLE__", {QStringLiteral("t")}),
                          exportOf("__MAIN_TABLE__", {QStringLiteral("x")})};
         },
         atOutput(1)},
        {"applyMain false without a saved table changes the main table",
         [](Pipeline &p) {
             // applyMain false has an effect only together with a separate saved table. With no
             // such table the stage still changes the main table, and the sort finds x.
             p.stages = {addColumn("x", ColumnType::text, std::nullopt, false), sortBy("x")};
         },
         std::nullopt},
        {"applyMain false saving as the main table changes the main table",
         [](Pipeline &p) {
             p.stages = {addColumn("x", ColumnType::text, QStringLiteral("__MAIN_TABLE__"), false), sortBy("x")};
         },
         std::nullopt},
        {"saved table with applyMain true changes the main table too",
         [](Pipeline &p) {
             p.stages = {addColumn("x", ColumnType::text, QStringLiteral("T"), true), sortBy("x")};
             p.exports = {exportOf("T", {QStringLiteral("x")}), exportOf("", {QStringLiteral("x")})};
         },
         std::nullopt},
        {"two stages save under one name; the first one counts",
         [](Pipeline &p) {
             // Neither stage touches the main table, so the first T holds t, n, d and x, while the
             // second would hold t, n, d and y. Lookup stops at the first, which is why the export
             // of x passes and the export of y fails as output 1.
             p.stages = {addColumn("x", ColumnType::text, QStringLiteral("T"), false),
                         addColumn("y", ColumnType::text, QStringLiteral("T"), false)};
             p.exports = {exportOf("T", {QStringLiteral("x")}), exportOf("T", {QStringLiteral("y")})};
         },
         atOutput(1)},
        {"an output in a format the writer does not know",
         [](Pipeline &p) {
             p.exports = {exportOf("", {QStringLiteral("t")}), exportOf("", {QStringLiteral("t")}),
                          exportOf("", {QStringLiteral("t")}), exportOf("", {QStringLiteral("t")})};
             p.exports[1].format = QStringLiteral("json");
             p.exports[2].format = QStringLiteral("xlsx");
             // Failing at index 3 proves that csv, json and xlsx were accepted before it, and that
             // the format name is matched with its case.
             p.exports[3].format = QStringLiteral("CSV");
         },
         atOutput(3)},
        {"an output without a format",
         [](Pipeline &p) {
             p.exports = {exportOf("", {QStringLiteral("t")})};
             p.exports[0].format = QString();
         },
         atOutput(0)},
        {"empty table name is the main table",
         [](Pipeline &p) {
             p.exports = {exportOf("", {QStringLiteral("t"), QStringLiteral("d")})};
         },
         std::nullopt},
        {"table no stage saves", [](Pipeline &p) { p.exports = {exportOf("nowhere", {})}; }, atOutput(0)},
        {"unexported configuration of a missing column",
         [](Pipeline &p) { p.exports = {exportOf("__MAIN_TABLE__", {QStringLiteral("t")}, {QStringLiteral("gone")})}; },
         atOutput(0)},
        {"first failing stage wins over outputs",
         [](Pipeline &p) {
             // Stage 1 and output 0 are both broken. Stages are checked before outputs, so the
             // stage is the one reported.
             p.stages = {sortBy("t"), sortBy("zz")};
             p.exports = {exportOf("nowhere", {})};
         },
         atStage(1)},
    };
    for (const auto &s : scenarios) {
        SCOPED_TRACE(s.name);
        // Built anew for each scenario, so the edits of one cannot leak into the next.
        Pipeline p = base();
        s.build(p);
        const auto failure = firstValidationFailure(p, validationContext(p));
        EXPECT_EQ(failure.has_value(), s.failure.has_value());
        // EXPECT_EQ does not stop the test, so this guard keeps an empty optional from being
        // dereferenced when the presence check above has failed.
        if (failure && s.failure) {
            EXPECT_EQ(failure->part, s.failure->part);
            EXPECT_EQ(failure->index, s.failure->index);
        }
        // The yes-or-no entry point must agree with the detailed one in every scenario.
        EXPECT_EQ(validatePipeline(p), !s.failure.has_value());
    }
}

// Renders each column as "id:type", such as "n:number", so one list comparison covers ids, types
// and column order together.
QStringList ids(const QList<ColumnDefinition> &columns)
{
    QStringList out;
    for (const auto &c : columns)
        out << c.id + QLatin1Char(':') + enumName(c.type);
    return out;
}

// Ids that would put a stage's cells under the wrong column: refused, with the stage and the id named.
TEST(Validation, IdClashesAreRefusedByName)
{
    const struct {
        const char *name;
        Stage stage;
        const char *id; // none: valid
    } cases[] = {
        {"group column twice", groupBy({"t", "t"}, {}), "t"},
        {"group column twice in top-n mode", groupBy({"t", "t"}, {}, GroupMode::topn), "t"},
        {"aggregation id of a group column", groupBy({"t"}, {agg("t", GroupOperator::count, "n")}), "t"},
        {"aggregation id of another column", groupBy({"t"}, {agg("d", GroupOperator::count, "n")}), "d"},
        {"aggregation ids repeat",
         groupBy({"t"}, {agg("c", GroupOperator::count, "n"), agg("c", GroupOperator::sum, "n")}), "c"},
        {"distinct ids", groupBy({"t", "d"}, {agg("c", GroupOperator::count, "n"), agg("s", GroupOperator::sum, "n")}),
         nullptr},
        {"added column id already in the table", addColumn("n"), "n"},
        {"added column with a new id", addColumn("x"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p = base();
        // The clashing stage goes second, after a valid sort, so the expected index is 1. It is
        // copied out of the case, which leaves the table untouched when the copy is renamed below.
        p.stages = {sortBy("t"), c.stage};
        p.stages[1].name = QStringLiteral("Totals");
        const auto failure = firstValidationFailure(p, validationContext(p));
        if (!c.id) {
            EXPECT_FALSE(failure);
            continue;
        }
        // The failure is dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->index, 1);
        EXPECT_TRUE(failure->message.contains(QStringLiteral("\"Totals\""))) << failure->message.toStdString();
        // The quotes are part of the expected text: for id t the message must contain "t" in
        // quotes, which a stray letter t elsewhere would not satisfy.
        EXPECT_TRUE(failure->message.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.id))))
            << failure->message.toStdString();
        // The editor marks the stage by the same rule.
        computeStageContexts(p);
        // Reads the context that the call above has just stored in the stage. That order matters:
        // adding n is a clash only against a context that already lists n.
        EXPECT_FALSE(validateStage(p.stages[1], p.stages[1].schemaContext));
    }
}

// A stored document holding such a stage opens as it was written: the clash is shown, never mended.
TEST(Validation, StoredClashesReadBackUnchanged)
{
    Pipeline p = base();
    // Contains both kinds of clash, a repeated group column and a repeated aggregation id, so
    // reading would be caught out if it dropped duplicates in either list.
    p.stages = {groupBy({"t", "t"}, {agg("c", GroupOperator::count, "n"), agg("c", GroupOperator::sum, "n")})};
    const Json stored = pipelineToJson(p);
    const Pipeline read = pipelineFromJson(stored);
    // Comparing the JSON forms covers the whole document, including both copies of each repeated
    // id.
    EXPECT_EQ(pipelineToJson(read), stored);
    const auto failure = firstValidationFailure(read, validationContext(read));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->index, 0);
}

TEST(Validation, StageContextsFollowTheSameWalk)
{
    Pipeline p = base();
    // g comes last in the table but is named first in the grouping below. The expected result
    // starts with t, then g, which shows that table order wins over the order in the stage.
    p.input.columns.append(col("g"));
    p.stages = {
        addColumn("x", ColumnType::number, QStringLiteral("T"), false),
        Stage{}, // not configured yet: sees the context, changes nothing
        groupBy({QStringLiteral("g"), QStringLiteral("t")},
                {agg("cnt", GroupOperator::count, "t"), agg("fst", GroupOperator::first, "d"),
                 agg("jn", GroupOperator::join, "n"), agg("lst", GroupOperator::last, "missing")}),
        sortBy("cnt"),
    };
    // applyMain stays unset here, so the grouped result is saved as G and also becomes the main
    // table that the sort sees.
    p.stages[2].saveAs = QStringLiteral("G");

    int session = 0; // only carried, never read
    auto *fakeSession = reinterpret_cast<AppSession *>(&session);
    // Stores in each stage the context it sees on entry and returns the one after the last stage,
    // which also lists the tables an export can pick from.
    const SchemaContext final = computeStageContexts(p, fakeSession, true);

    EXPECT_EQ(ids(p.stages[0].schemaContext.columns), (QStringList{"t:text", "n:number", "d:date", "g:text"}));
    EXPECT_EQ(ids(p.stages[1].schemaContext.columns), ids(p.stages[0].schemaContext.columns));
    // Still the input columns: stage 0 wrote x to T alone, and the unconfigured stage 1 changed
    // nothing.
    EXPECT_EQ(ids(p.stages[2].schemaContext.columns), ids(p.stages[0].schemaContext.columns));
    // Group columns in table order, then the aggregations with their result or source types.
    const QStringList grouped{"t:text", "g:text", "cnt:number", "fst:date", "jn:text", "lst:text"};
    // A count is a number, first takes the type of its source d, and join gives text even from the
    // number column n. The source of lst does not exist, and its type falls back to text, so
    // contexts can be computed for stages that would fail validation.
    EXPECT_EQ(ids(p.stages[3].schemaContext.columns), grouped);
    EXPECT_EQ(p.stages[3].schemaContext.session, fakeSession);
    EXPECT_TRUE(p.stages[3].schemaContext.wideLayout);
    EXPECT_EQ(p.stages[3].schemaContext.variables.size(), 1);
    // T has been saved by this point, yet the stage's own context does not list it; saved tables
    // appear in the returned context.
    EXPECT_TRUE(p.stages[3].schemaContext.tableSchemas.isEmpty());

    // Saved tables come in stage order with the main table last. The size is asserted because the
    // entries are indexed next.
    ASSERT_EQ(final.tableSchemas.size(), 3);
    EXPECT_EQ(final.tableSchemas[0].name, QStringLiteral("T"));
    EXPECT_EQ(ids(final.tableSchemas[0].columns), (QStringList{"t:text", "n:number", "d:date", "g:text", "x:number"}));
    EXPECT_EQ(final.tableSchemas[1].name, QStringLiteral("G"));
    EXPECT_EQ(ids(final.tableSchemas[1].columns), grouped);
    EXPECT_EQ(final.tableSchemas[2].name, QStringLiteral("__MAIN_TABLE__"));
    EXPECT_EQ(ids(final.tableSchemas[2].columns), grouped);
    // The same column x is valid for T and refused for the main table, so exports are checked
    // against the schema of the table they name.
    EXPECT_TRUE(validateExport(exportOf("T", {QStringLiteral("x")}), final));
    EXPECT_FALSE(validateExport(exportOf("__MAIN_TABLE__", {QStringLiteral("x")}), final));

    // The contexts hold copies: editing one changes neither the pipeline nor another stage's.
    p.stages[0].schemaContext.columns[0].name = QStringLiteral("changed");
    EXPECT_EQ(p.input.columns[0].name, QStringLiteral("t"));
    EXPECT_EQ(p.stages[1].schemaContext.columns[0].name, QStringLiteral("t"));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A number condition's value must read as a number, as the filter engine reads it; other column
// types take any text.
TEST(Validation, NumberConditionValuesMustReadAsNumbers)
{
    SchemaContext context;
    context.columns = {col("n", ColumnType::number), col("t")};
    // Surrounding spaces and an exponent are accepted, so " -1.5e3 " reads as -1500, while a
    // decimal comma or a trailing semicolon is refused. The text "1,5" appears under both columns
    // to show that the column's type decides, not the text itself.
    const struct {
        const char *column;
        Operator op;
        const char *value;
        bool valid;
    } cases[] = {
        {"n", Operator::numEq, "12", true},      {"n", Operator::numLt, " -1.5e3 ", true},
        {"n", Operator::numEq, "1,5", false},    {"n", Operator::numGt, "12;", false},
        {"n", Operator::numEq, "=", false},      {"n", Operator::isBlank, "", true},
        {"t", Operator::textEqual, "1,5", true}, {"t", Operator::textContains, "\"\\", true},
    };
    // The context is built by hand, so conditions are checked directly without a pipeline around
    // them. The value is printed on failure to tell the cases apart.
    for (const auto &c : cases)
        EXPECT_EQ(validateFilterCondition(leaf(c.column, c.op, c.value), context), c.valid) << c.value;
}

} // namespace
} // namespace qv
