/*
 * Covers pipeline stages from their JSON form to their behaviour in memory: exact written texts,
 * round trips, reader defaults and refusals, size and depth limits, copies, default configurations
 * and the operators offered for a column type. Small builders make columns, filter leaves and
 * stages, and most tests pass these through the writers and readers. A stage holds its typed
 * configuration and also the raw JSON it was read from. The last test turns to the JSON parser
 * itself and the path it reports for malformed text.
 */
#include "core/model/json.h"
#include "core/model/json_read_error.h"
#include "core/model/operator.h"
#include "core/model/pipeline.h"
#include "core/model/shared_pipeline.h"
#include "core/model/stage.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

// The id also serves as the name, so one short string identifies a column in the expected texts.
ColumnDefinition col(const char *id, ColumnType type = ColumnType::text)
{
    return ColumnDefinition(QString::fromLatin1(id), type, QString::fromLatin1(id));
}

// Passing false makes a single comparison; true, as used further down, makes a group that holds
// other conditions. The operator and column are plain fields, so nothing here checks that they fit
// together.
FilterCondition leaf(const char *columnId, Operator op, const char *value)
{
    FilterCondition c(false);
    c.columnId = QString::fromLatin1(columnId);
    c.operator_ = op;
    c.value = QString::fromLatin1(value);
    return c;
}

// The type is taken from the configuration, so the two cannot disagree, and it has to be read
// before the configuration is moved away. The raw JSON is left unset, as in a stage that was never
// read from a document.
Stage stageOf(StageConfig config, const char *name = "s")
{
    Stage s;
    s.name = QString::fromLatin1(name);
    s.type = stageConfigType(config);
    s.config = std::move(config);
    return s;
}

TEST(StageRecords, GoldenTextsPinKeyOrderAndNulls)
{
    // The root condition of a filter is itself a group, so the leaf appears inside its list.
    // Groups and leaves are written with the same keys: the root also carries a columnId and an
    // operator, although it only combines others.
    FilterConfig filter;
    filter.condition.conditions.push_back(leaf("a", Operator::numGte, "70"));
    EXPECT_EQ(
        stageToJson(stageOf(filter)).dump(),
        R"j({"name":"s","description":"","type":"filter","rawConfig":{"condition":{"op":"AND","conditions":[)j"
        R"j({"op":"AND","conditions":[],"columnId":"a","value":"70","operator":"numGte","caseSensitive":true,)j"
        R"j("group":false,"useVar":false}],"columnId":"","value":"","operator":"textEqual","caseSensitive":true,)j"
        R"j("group":true,"useVar":false},"hasFormula":true},"saveAs":null,"applyMain":null})j");

    SortConfig sort;
    sort.conditions.append(SortCondition{QStringLiteral("a"), false});
    EXPECT_EQ(sortConfigToJson(sort).dump(),
              R"j({"hasFormula":false,"conditions":[{"columnId":"a","ascending":false}]})j");

    // Only the column is set. Its four optional parts, autofill, imagen, webhook and options, are
    // written as null and not left out.
    AddColumnConfig add;
    add.column = col("c1");
    EXPECT_EQ(
        addColumnConfigToJson(add).dump(),
        R"j({"column":{"id":"c1","type":"text","name":"c1","formula":false,"extra":false,"value":"","format":"",)j"
        R"j("locale":"","autofill":null,"imagen":null,"webhook":null,"options":null},"hasFormula":false})j");

    // An update wraps the column in an updater object beside an optional filter, one level deeper
    // than an added column, and an unset filter is written as null.
    UpdateColumnConfig update;
    update.updater.column = col("c1");
    EXPECT_EQ(
        updateColumnConfigToJson(update).dump(),
        R"j({"updater":{"column":{"id":"c1","type":"text","name":"c1","formula":false,"extra":false,"value":"",)j"
        R"j("format":"","locale":"","autofill":null,"imagen":null,"webhook":null,"options":null},"filter":null},)j"
        R"j("hasFormula":false})j");

    GroupConfig group;
    group.byColumns = QStringList{QStringLiteral("g")};
    // The aggregation gets a fixed id, because a generated one would differ from run to run and
    // could not be part of an exact text.
    group.aggs.append(
        Aggregation(QStringLiteral("total"), GroupOperator::countu, QStringLiteral("a"), QStringLiteral("agg001")));
    Stage saved = stageOf(group);
    saved.saveAs = QStringLiteral("T");
    // False is a value of its own: the text must show false here, where the filter stage above
    // shows null for an unset applyMain.
    saved.applyMain = false;
    EXPECT_EQ(
        stageToJson(saved).dump(),
        R"j({"name":"s","description":"","type":"group","rawConfig":{"byColumns":["g"],"limit":0,"expandCount":0,)j"
        R"j("mode":"aggregation","aggs":[{"id":"agg001","sourceId":"a","name":"total","operator":"countu"}],)j"
        R"j("hasFormula":false},"saveAs":"T","applyMain":false})j");
}

TEST(StageRecords, RoundTripOfEveryKind)
{
    // The tree mixes levels, with an OR group of two leaves next to a single leaf, all under the
    // root group. The flags useVar, caseSensitive and hasFormula are moved off their defaults,
    // since a field the writer forgot would otherwise come back right by chance.
    FilterConfig filter;
    FilterCondition orGroup(true);
    orGroup.op = QStringLiteral("OR");
    FilterCondition byVar = leaf("t", Operator::textContains, "v1");
    byVar.useVar = true;
    byVar.caseSensitive = false;
    orGroup.conditions = {byVar, leaf("d", Operator::dateIsOnOrAfter, "TODAY()")};
    filter.condition.conditions = {orGroup, leaf("n", Operator::isBlank, "")};
    filter.hasFormula = false;

    SortConfig sort;
    sort.conditions = {{QStringLiteral("n"), false}, {QStringLiteral("t"), true}};
    // Sort configurations start with hasFormula false and filters with true. Both tests of the
    // flag use the opposite value, so the stored flag has to win over the default.
    sort.hasFormula = true;

    AddColumnConfig add;
    add.column = col("x", ColumnType::number);
    add.column.formula = true;
    add.column.value = QStringLiteral("=1");

    UpdateColumnConfig update;
    update.updater.column = col("t");
    update.updater.filter = leaf("n", Operator::numLt, "3");

    // Mode, limit and expandCount all leave their defaults, and the two numbers differ, so
    // swapping them would show.
    GroupConfig group;
    group.byColumns = {QStringLiteral("t")};
    group.mode = GroupMode::expand;
    group.limit = 3;
    group.expandCount = 2;
    group.aggs = {
        Aggregation(QStringLiteral("m"), GroupOperator::median, QStringLiteral("n"), QStringLiteral("agg001"))};

    Pipeline p;
    p.name = QStringLiteral("p");
    p.input.columns = {col("t"), col("n", ColumnType::number), col("d", ColumnType::date)};
    p.stages = {stageOf(filter), stageOf(sort), stageOf(add), stageOf(update), stageOf(group)};
    // Just one stage gets a save name and an applyMain value; the others take the null path
    // through writer and reader.
    p.stages[1].saveAs = QStringLiteral("sorted");
    p.stages[1].applyMain = true;

    const Json written = pipelineToJson(p);
    // Going through text makes this a test of what a file would hold, including how numbers and
    // strings are encoded.
    const Pipeline back = pipelineFromJson(Json::parse(written.dump()));
    // This has to stop the test on a mismatch, because the loop indexes both lists by the same
    // number.
    ASSERT_EQ(back.stages.size(), p.stages.size());
    for (qsizetype i = 0; i < p.stages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.stages[i].config, p.stages[i].config);
        EXPECT_EQ(back.stages[i].type, p.stages[i].type);
        // Reading fills rawConfig from the document, while the stages built here have none. The
        // configuration, type and raw JSON are therefore compared separately, the last one against
        // the written tree.
        EXPECT_EQ(back.stages[i].rawConfig, written["stages"][i]["rawConfig"]);
    }
    EXPECT_EQ(back.stages[1].saveAs, QStringLiteral("sorted"));
    EXPECT_EQ(back.stages[1].applyMain, true);
    // Writing the pipeline that was read must give the same tree again, which also covers the
    // names, columns and other parts not compared above.
    EXPECT_EQ(pipelineToJson(back), written);
}

// One row of the reader table. A row that expects an error gives its path and can omit the check,
// which then stays an empty function; a row that expects success gives a null path and inspects
// the stage.
struct StageReadCase {
    const char *name;
    const char *json;
    const char *errorPath; // nullptr: the read succeeds
    std::function<void(const Stage &)> check = {};
};

TEST(StageRecords, ReaderCases)
{
    const std::vector<StageReadCase> cases = {
        {"missing type", R"j({"name":"s","description":"","rawConfig":{}})j", "type"},
        {"null type", R"j({"name":"s","description":"","type":null,"rawConfig":{}})j", "type"},
        {"type names are case-sensitive", R"j({"name":"s","description":"","type":"Filter","rawConfig":{}})j", "type"},
        {"missing rawConfig", R"j({"name":"s","description":"","type":"sort"})j", "rawConfig"},
        {"rawConfig not an object", R"j({"name":"s","description":"","type":"sort","rawConfig":[]})j", "rawConfig"},
        {"missing description", R"j({"name":"s","type":"sort","rawConfig":{"hasFormula":false,"conditions":[]}})j",
         "description"},
        {"sort without hasFormula", R"j({"name":"s","description":"","type":"sort","rawConfig":{"conditions":[]}})j",
         "rawConfig.hasFormula"},
        {"sort condition without direction",
         R"j({"name":"s","description":"","type":"sort","rawConfig":{"hasFormula":false,"conditions":[{"columnId":"a"}]}})j",
         "rawConfig.conditions[0].ascending"},
        {"filter leaf defaults",
         R"j({"name":"s","description":"","type":"filter","rawConfig":{"hasFormula":true,"condition":{"group":true,"conditions":[{"group":false,"columnId":"a"}]}}})j",
         nullptr,
         [](const Stage &s) {
             // The leaf gives only its group flag and its column. Everything else must come from
             // defaults, here textEqual, case sensitive, no variable and AND.
             const auto &f = std::get<FilterConfig>(*s.config);
             // An ASSERT returns from the enclosing function, here just the lambda, so it guards
             // the index on the next step but does not end the table loop.
             ASSERT_EQ(f.condition.conditions.size(), 1u);
             const FilterCondition &l = f.condition.conditions[0];
             EXPECT_EQ(l.operator_, Operator::textEqual);
             EXPECT_TRUE(l.caseSensitive);
             EXPECT_FALSE(l.useVar);
             EXPECT_EQ(l.op, QStringLiteral("AND"));
             EXPECT_FALSE(s.saveAs);
             EXPECT_FALSE(s.applyMain);
         }},
        {"unknown operator",
         R"j({"name":"s","description":"","type":"filter","rawConfig":{"hasFormula":true,"condition":{"group":true,"conditions":[{"group":false,"operator":"contains"}]}}})j",
         "rawConfig.condition.conditions[0].operator"},
        {"condition without group flag",
         R"j({"name":"s","description":"","type":"filter","rawConfig":{"hasFormula":true,"condition":{"op":"AND"}}})j",
         "rawConfig.condition.group"},
        {"group defaults and clamps",
         R"j({"name":"s","description":"","type":"group","rawConfig":{"hasFormula":false,"limit":-4,"byColumns":["a"]}})j",
         nullptr,
         [](const Stage &s) {
             // A missing mode reads as aggregation, missing aggregations as an empty list, and the
             // limit of -4 is raised to 0 instead of being refused.
             const auto &g = std::get<GroupConfig>(*s.config);
             EXPECT_EQ(g.mode, GroupMode::aggregation);
             EXPECT_EQ(g.expandCount, 0);
             EXPECT_EQ(g.limit, 0);
             EXPECT_TRUE(g.aggs.isEmpty());
         }},
        {"unknown group mode",
         R"j({"name":"s","description":"","type":"group","rawConfig":{"hasFormula":false,"mode":"top"}})j",
         "rawConfig.mode"},
        {"aggregation without operator",
         R"j({"name":"s","description":"","type":"group","rawConfig":{"hasFormula":false,"aggs":[{"sourceId":"a","name":"n"}]}})j",
         "rawConfig.aggs[0].operator"},
        {"update without column",
         R"j({"name":"s","description":"","type":"updateColumn","rawConfig":{"hasFormula":false,"updater":{}}})j",
         "rawConfig.updater.column"},
        {"added column with bad type",
         R"j({"name":"s","description":"","type":"addColumn","rawConfig":{"hasFormula":false,"column":{"type":"int","name":"x","formula":false,"extra":false}}})j",
         "rawConfig.column.type"},
        {"saveAs and applyMain kept",
         R"j({"name":"s","description":"","type":"sort","saveAs":"T","applyMain":false,"rawConfig":{"hasFormula":false,"conditions":[],"extra":1}})j",
         nullptr,
         [](const Stage &s) {
             EXPECT_EQ(s.saveAs, QStringLiteral("T"));
             EXPECT_EQ(s.applyMain, false);
             // The typed configuration has no place for this unknown key, yet the raw JSON still
             // carries it after reading.
             EXPECT_EQ(s.rawConfig["extra"], Json(1)); // held as read
         }},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Rows without an error path are read outside the try block, so an unexpected exception
        // fails the test instead of being compared with a path.
        if (!tc.errorPath) {
            const Stage s = stageFromJson(Json::parse(tc.json));
            if (tc.check)
                tc.check(s);
            continue;
        }
        try {
            stageFromJson(Json::parse(tc.json));
            ADD_FAILURE() << "read did not fail";
        } catch (const qv::JsonReadError &e) {
            EXPECT_EQ(e.path(), QString::fromLatin1(tc.errorPath)) << e.what();
        }
    }
}

TEST(StageRecords, ErrorsNameTheKeyFromTheDocumentTop)
{
    // The first stage is valid and the second holds the bad operator, so the expected path has
    // index 1 and shows that list positions are counted. The path is put together across four
    // nested readers, from the stage list down to the operator.
    const Json doc = Json::parse(R"j({"name":"p","description":"","input":{"columns":[],"variables":[]},"exports":[],
        "stages":[{"name":"s","description":"","type":"sort","rawConfig":{"hasFormula":false,"conditions":[]}},
                  {"name":"s","description":"","type":"group","rawConfig":{"hasFormula":false,"aggs":[{"sourceId":"a","name":"n","operator":"mean"}]}}]})j");
    try {
        pipelineFromJson(doc);
        FAIL();
    } catch (const JsonReadError &e) {
        EXPECT_EQ(e.path(), QStringLiteral("stages[1].rawConfig.aggs[0].operator"));
        EXPECT_NE(std::string(e.what()).find("\"mean\" is not a supported value"), std::string::npos) << e.what();
    }
}

// A document of more stages or input columns than anyone builds is refused as it arrives, from its
// bytes, before anything of it is built: one that breaks off after its stages is refused for them,
// not for the break, and a shared document for the pipeline under "detail". One built in memory is
// refused before its items are read, with the same words. At the limits both read.
TEST(StageRecords, DocumentsPastTheStageAndColumnLimitsAreRefused)
{
    // Each stage is the shortest that still reads, which keeps a document of ten thousand of them
    // small.
    const std::string stage =
        R"j({"name":"s","description":"","type":"sort","rawConfig":{"hasFormula":false,"conditions":[]}})j";
    const std::string column = columnToJson(col("c")).dump();
    // Joins n copies with commas, with none before the first: three copies of x give x,x,x, and
    // zero copies leave the array empty.
    const auto repeated = [](const std::string &item, qsizetype n) {
        std::string out;
        for (qsizetype i = 0; i < n; ++i)
            out += (i ? "," : "") + item;
        return out;
    };
    const auto document = [&](qsizetype stages, qsizetype columns) {
        return R"j({"name":"p","description":"","input":{"columns":[)j" + repeated(column, columns)
            + R"j(],"variables":[]},"stages":[)j" + repeated(stage, stages) + R"j(],"exports":[]})j";
    };
    const auto bytes = [](const std::string &text) { return QByteArray::fromStdString(text); };
    // Exactly the limit has to read, so the check must be "more than" and not "at least".
    EXPECT_EQ(readPipelineDocument(bytes(document(kMaxPipelineStages, 0))).stages.size(), kMaxPipelineStages);
    EXPECT_EQ(readPipelineDocument(bytes(document(0, kMaxInputColumns))).input.columns.size(), kMaxInputColumns);

    // The limits are spelled out in words here and not built from the constants. Changing a limit
    // therefore also means changing these texts, where 10,001 and 16,385 are the limits plus one.
    const QString stages = QStringLiteral("the pipeline has more than 10,000 stages (10,001), so it cannot be opened");
    const QString columns =
        QStringLiteral("the pipeline has more than 16,384 input columns (16,385), so it cannot be opened");
    const std::string tooLong = document(kMaxPipelineStages + 1, 0);
    // Three ways in: the first two take bytes and can refuse while scanning them, whereas the last
    // parses the whole text first, so the refusal has to come from the reader of the finished
    // tree.
    const std::function<void(const QByteArray &)> plain = [](const QByteArray &b) { readPipelineDocument(b); };
    const std::function<void(const QByteArray &)> shared = [](const QByteArray &b) { readSharedPipelineDocument(b); };
    const std::function<void(const QByteArray &)> built = [](const QByteArray &b) { pipelineFromJson(Json::parse(b)); };
    // The third row cuts the document after the bracket that closes the stages, found as the last
    // "],", and adds the start of another key. The text is then broken, but the complaint must
    // still be about the stages. The fourth row wraps the same pipeline in a shared document,
    // which puts detail in front of the path.
    const struct {
        std::string document;
        std::function<void(const QByteArray &)> read;
        const char *path;
        QString detail;
    } refused[] = {
        {tooLong, plain, "stages", stages},
        {document(0, kMaxInputColumns + 1), plain, "input.columns", columns},
        {tooLong.substr(0, tooLong.rfind("],") + 1) + R"j(,"expo)j", plain, "stages", stages},
        {R"j({"detail":)j" + tooLong + R"j(,"share":{}})j", shared, "detail.stages", stages},
        {tooLong, built, "stages", stages},
        {document(0, kMaxInputColumns + 1), built, "input.columns", columns},
    };
    for (const auto &c : refused) {
        try {
            c.read(bytes(c.document));
            ADD_FAILURE() << c.path << " was read";
        } catch (const JsonReadError &e) {
            EXPECT_EQ(e.path(), QString::fromLatin1(c.path));
            EXPECT_EQ(e.detail(), c.detail) << e.what();
        }
    }
}

// A shared document may hold any tree; one nested too deep fails the read instead of crashing.
TEST(StageRecords, ConditionNestingIsBounded)
{
    // Builds a chain of groups that ends in one leaf, counting the leaf as a level: a depth of 1
    // is the leaf alone, and 3 is two groups around it. A loop is used, so the 20000 level case
    // needs no deep recursion to build.
    auto nested = [](int depth) {
        Json root = Json::object();
        Json *node = &root;
        for (int i = 1; i < depth; ++i) {
            (*node)["group"] = true;
            (*node)["conditions"] = Json::array({Json::object()});
            // Moves on to the object just placed in the array. The pointer stays valid because the
            // containers above it are not changed again.
            node = &(*node)["conditions"][0];
        }
        *node = Json::parse(R"j({"group":false,"columnId":"a","operator":"isBlank"})j");
        return root;
    };
    // The limit itself is accepted and one level more is refused. The much deeper tree checks that
    // the reader gives up at the limit instead of following the nesting to its end.
    EXPECT_NO_THROW(filterConditionFromJson(nested(kMaxConditionDepth)));
    EXPECT_THROW(filterConditionFromJson(nested(kMaxConditionDepth + 1)), JsonReadError);
    EXPECT_THROW(filterConditionFromJson(nested(20000)), JsonReadError);
}

TEST(StageRecords, AggregationIdsXxxAndMissingAreFreshOnEveryRead)
{
    // A missing id, the placeholder "xxx" and null all mean that there is no id yet, and the
    // reader makes a new one of six characters.
    for (const char *json : {R"j({"sourceId":"a","name":"n","operator":"sum"})j",
                             R"j({"id":"xxx","sourceId":"a","name":"n","operator":"sum"})j",
                             R"j({"id":null,"sourceId":"a","name":"n","operator":"sum"})j"}) {
        SCOPED_TRACE(json);
        const Aggregation a = aggregationFromJson(Json::parse(json));
        const Aggregation b = aggregationFromJson(Json::parse(json));
        EXPECT_EQ(a.id.size(), 6);
        EXPECT_NE(a.id, QStringLiteral("xxx"));
        // Two reads of the same text give two ids, so an aggregation read twice cannot be matched
        // by id until it has been written once.
        EXPECT_NE(a.id, b.id);
        // Once written, the generated id is an ordinary stored one and survives the next read.
        EXPECT_EQ(aggregationFromJson(aggregationToJson(a)).id, a.id);
    }
    EXPECT_EQ(aggregationFromJson(Json::parse(R"j({"id":"keep01","sourceId":"a","name":"n","operator":"sum"})j")).id,
              QStringLiteral("keep01"));
}

TEST(StageRecords, CopiesFollowTheHasFormulaRulesAndDoNotAlias)
{
    FilterConfig filter;
    // Copying does not carry this flag over: a filter copy always has it true and the other kinds
    // copied here have it false. Each source starts with the opposite value, so a plain member
    // copy would fail. Reading from JSON, by contrast, keeps the stored flag.
    filter.hasFormula = false;
    FilterCondition l = leaf("a", Operator::textEqual, "x");
    l.caseSensitive = false;
    filter.condition.conditions.push_back(l);
    FilterConfig fc = filter.copy();
    EXPECT_TRUE(fc.hasFormula);
    EXPECT_FALSE(fc.condition.conditions[0].caseSensitive);
    // The copy is changed both inside an existing condition and by adding one, and the source must
    // show neither, so the condition tree has to be copied in depth.
    fc.condition.conditions[0].value = QStringLiteral("changed");
    fc.condition.conditions.push_back(leaf("b", Operator::isBlank, ""));
    EXPECT_EQ(filter.condition.conditions.size(), 1u);
    EXPECT_EQ(filter.condition.conditions[0].value, QStringLiteral("x"));

    GroupConfig group;
    group.hasFormula = true;
    group.byColumns = {QStringLiteral("a")};
    group.mode = GroupMode::topn;
    group.limit = 5;
    group.aggs = {Aggregation(QStringLiteral("n"), GroupOperator::sum, QStringLiteral("a"), QStringLiteral("agg001"))};
    StageConfig gc = copyStageConfig(group);
    // This refers into the copied variant, so edits through it reach the copy and the source can
    // be checked against them afterwards.
    auto &g = std::get<GroupConfig>(gc);
    EXPECT_FALSE(g.hasFormula);
    // A copied aggregation keeps its id; unlike reading one without an id, copying makes no new
    // one.
    EXPECT_EQ(g.aggs[0].id, QStringLiteral("agg001"));
    EXPECT_EQ(g.limit, 5);
    EXPECT_EQ(g.mode, GroupMode::topn);
    g.aggs[0].name = QStringLiteral("changed");
    g.byColumns.append(QStringLiteral("b"));
    EXPECT_EQ(group.aggs[0].name, QStringLiteral("n"));
    EXPECT_EQ(group.byColumns.size(), 1);

    UpdateColumnConfig update;
    update.hasFormula = true;
    update.updater.column = col("a");
    update.updater.column.webhook = WebhookConfig{};
    update.updater.filter = leaf("a", Operator::textEqual, "x");
    UpdateColumnConfig uc = update.copy();
    EXPECT_FALSE(uc.hasFormula);
    // Apart from the flag, the copy is equal to its source, including the optional filter and
    // webhook inside the updater.
    EXPECT_EQ(uc.updater, update.updater);
    // These edits reach through two optional parts, which would affect the source if the copy
    // shared them.
    uc.updater.filter->value = QStringLiteral("changed");
    uc.updater.column.webhook->headers.append({QStringLiteral("h"), QStringLiteral("v")});
    EXPECT_EQ(update.updater.filter->value, QStringLiteral("x"));
    EXPECT_TRUE(update.updater.column.webhook->headers.isEmpty());

    SortConfig sort;
    sort.hasFormula = true;
    sort.conditions = {{QStringLiteral("a"), false}};
    EXPECT_FALSE(sort.copy().hasFormula);
    EXPECT_EQ(sort.copy().conditions, sort.conditions);

    // The stage settings' working copy leaves the live stage alone.
    Stage live = stageOf(filter);
    // The live stage comes from the filter above and holds one condition. Clearing the working
    // copy's list must leave that one in place.
    Stage work = workingCopy(live);
    std::get<FilterConfig>(*work.config).condition.conditions.clear();
    EXPECT_EQ(std::get<FilterConfig>(*live.config).condition.conditions.size(), 1u);
}

TEST(StageRecords, UsesAi)
{
    // Text and image generation count as AI whether the column is added or updated. A webhook does
    // not, although it is also an optional part of a column, and neither does a plain column.
    AddColumnConfig plain;
    AddColumnConfig text;
    text.column.autofill = TextGenerationConfig{};
    AddColumnConfig image;
    image.column.imagen = ImageGenerationConfig{};
    UpdateColumnConfig request;
    request.updater.column.webhook = WebhookConfig{};
    UpdateColumnConfig updateAi;
    updateAi.updater.column.imagen = ImageGenerationConfig{};

    const std::vector<std::pair<StageConfig, bool>> cases = {
        {FilterConfig{}, false}, {SortConfig{}, false}, {GroupConfig{}, false}, {plain, false}, {text, true},
        {image, true},           {request, false},      {updateAi, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(usesAi(cases[i].first), cases[i].second) << i;
}

TEST(StageRecords, StageWithoutConfigurationIsNeverWritten)
{
    Pipeline p;
    p.name = QStringLiteral("p");
    p.stages.append(stageOf(SortConfig{}));
    Stage unchosen;
    unchosen.name = QStringLiteral("new");
    // The stage has usable raw JSON but no typed configuration. The writer must refuse it and not
    // fall back on the raw JSON, and since the stage before it is complete, the message has to
    // name index 1.
    unchosen.rawConfig = Json::parse(R"j({"hasFormula":false,"conditions":[]})j");
    p.stages.append(unchosen);
    try {
        pipelineToJson(p);
        FAIL();
    } catch (const JsonWriteError &e) {
        EXPECT_NE(std::string(e.what()).find("stages[1]"), std::string::npos) << e.what();
    }
}

TEST(StageRecords, DefaultConfigurations)
{
    // One stage is reused, and each call replaces its type and configuration. The references taken
    // below point into that configuration, so the checks on one must be finished before the next
    // call.
    Stage s;
    defaultStageConfig(s, StageType::filter);
    ASSERT_EQ(s.type, StageType::filter);
    const auto &f = std::get<FilterConfig>(*s.config);
    EXPECT_TRUE(f.condition.group);
    EXPECT_EQ(f.condition.op, QStringLiteral("AND"));
    EXPECT_TRUE(f.condition.conditions.empty());
    EXPECT_TRUE(f.hasFormula);

    defaultStageConfig(s, StageType::updateColumn);
    const auto &u = std::get<UpdateColumnConfig>(*s.config);
    // A fresh update already has a column with a generated id of six characters, but no name and
    // no filter.
    EXPECT_EQ(u.updater.column.id.size(), 6);
    EXPECT_EQ(u.updater.column.type, ColumnType::text);
    EXPECT_TRUE(u.updater.column.name.isEmpty());
    EXPECT_FALSE(u.updater.filter);
    EXPECT_FALSE(u.hasFormula);

    defaultStageConfig(s, StageType::group);
    // A new group holds nothing generated, so it equals a default-built configuration; this could
    // not be tested so for the kinds that create a column id.
    EXPECT_EQ(std::get<GroupConfig>(*s.config), GroupConfig{});
    EXPECT_EQ(std::get<GroupConfig>(*s.config).mode, GroupMode::aggregation);

    // Two new add-column configurations hold different new columns.
    EXPECT_NE(std::get<AddColumnConfig>(newStageConfig(StageType::addColumn)).column.id,
              std::get<AddColumnConfig>(newStageConfig(StageType::addColumn)).column.id);
}

TEST(StageRecords, OperatorsByType)
{
    // Joins the names in the order they are returned, so the test fixes the order of the list as
    // well as its content. The two blank tests close the list for each type checked here.
    auto names = [](ColumnType t) {
        QStringList out;
        for (Operator op : operatorsByType(t))
            out << enumName(op);
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(names(ColumnType::text),
              QStringLiteral("textContains textNotContains textEqual textNotEqual textStartsWith "
                             "textEndsWith textPatternMatch textPatternNotMatch isBlank isNotBlank"));
    EXPECT_EQ(names(ColumnType::number), QStringLiteral("numEq numNeq numLt numGt numLte numGte isBlank isNotBlank"));
    EXPECT_EQ(names(ColumnType::date),
              QStringLiteral("dateIs dateIsBefore dateIsAfter dateIsOnOrBefore dateIsOnOrAfter isBlank isNotBlank"));
    EXPECT_EQ(operatorInfo(Operator::isBlank).formulaTemplate, QStringLiteral("EQ(@column,\"\")"));
    // Code point 0x2260 is the not-equal sign; giving it as a number keeps the check independent
    // of the source file's encoding.
    EXPECT_EQ(operatorInfo(Operator::numNeq).label, QString(QChar(0x2260)));
}

} // namespace
} // namespace qv

// This test stands outside the namespace, which is why the names are qualified. In "[[1, 2], [3, 4
// 5]]" the stray 5 follows items 0 and 1 of the second list, so the path is [1][2]. The number
// 1e999 is well-formed JSON but beyond a double's range of about 1.8e308, and it has to fail like
// a syntax error.
TEST(JsonDocument, EveryDecodingFailureIsTheReadersOwn)
{
    // Malformed text and numbers past the largest double fail alike, in words, never the codec's,
    // and name the key path the reader had reached.
    const struct {
        const char *document;
        const char *path;
    } cases[] = {
        {"{\"a\": 1e999}", "a"},
        {"[-1e400]", "[0]"},
        {"{\"a\": ", "a"},
        {"nul", ""},
        {"{\"stages\": [{\"x\": [1, 2]}, {\"rawConfig\": {\"v\": tru}}]}", "stages[1].rawConfig.v"},
        {"{\"a\": {\"b\": 1} \"c\": 2}", ""},
        {"[[1, 2], [3, 4 5]]", "[1][2]"},
    };
    for (const auto &c : cases) {
        try {
            qv::parseJsonDocument(QByteArray(c.document));
            ADD_FAILURE() << c.document;
        } catch (const qv::JsonReadError &e) {
            EXPECT_TRUE(e.detail().startsWith(QStringLiteral("not a JSON document: "))) << c.document;
            // The JSON library starts its own messages with this marker, so finding it would mean
            // that its text had been passed on unchanged.
            EXPECT_FALSE(e.detail().contains(QStringLiteral("json.exception"))) << e.detail().toStdString();
            EXPECT_EQ(e.path(), QString::fromUtf8(c.path)) << c.document;
        }
    }
}
