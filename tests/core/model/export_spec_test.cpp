/*
 * Pins the JSON form of export specs, share settings and shared pipelines from both sides. Writers
 * are held to exact texts, so key order and explicit nulls count as part of the format. Readers
 * are fed small documents that show their defaults, clamps and refusals, and a helper checks that
 * a refusal names the key path at fault. Round trips join the two sides by going through text, not
 * just through a tree in memory.
 */
#include "core/model/export_spec.h"
#include "core/model/json_read_error.h"
#include "core/model/share_settings.h"
#include "core/model/shared_pipeline.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ExportAndShareRecords, GoldenTextsPinKeyOrderAndNulls)
{
    // Only the table, the format and one column are set. The rest of the expected text shows the
    // defaults: a sheet name of "Sheet1", exported true, and null for each optional setting left
    // unset.
    ExportSpec spec(QStringLiteral("__MAIN_TABLE__"), QStringLiteral("csv"));
    spec.configs.append(ExportColumnConfig(QStringLiteral("a")));
    EXPECT_EQ(exportSpecToJson(spec).dump(),
              R"j({"table":"__MAIN_TABLE__","format":"csv","fileName":"","fileNameFormula":null,"sheetName":"Sheet1",)j"
              R"j("sheetNameFormula":null,"configs":[{"columnId":"a","exported":true,"format":null,"locale":null,)j"
              R"j("maxDecimalPlaces":null}]})j");

    ShareSettings share;
    share.enable = true;
    share.inputType = ShareInputType::emptyFix;
    share.rowCount = 10;
    // The names go in against alphabetical order, so the expected text proves that variables are
    // written in insertion order and not sorted.
    share.variables["zeta"] = "1";
    share.variables["alpha"] = "2";
    EXPECT_EQ(
        shareSettingsToJson(share).dump(),
        R"j({"enable":true,"inputType":"emptyFix","rowCount":10,"variables":{"zeta":"1","alpha":"2"},"canClone":true})j");

    SharedPipeline shared;
    shared.detail.name = QStringLiteral("p");
    // Both ids get a visible value because the expected text lacks them: the writer has to leave
    // them out even when they are set.
    shared.detail.uid = QStringLiteral("not-written");
    shared.detail.id = QStringLiteral("not-written");
    EXPECT_EQ(sharedPipelineToJson(shared).dump(),
              R"j({"detail":{"name":"p","description":"","input":{"columns":[],"variables":[],"keepUnmapped":false},)j"
              R"j("stages":[],"exports":[]},"share":{"enable":false,"inputType":"file","rowCount":0,"variables":{},)j"
              R"j("canClone":true}})j");
}

TEST(ExportAndShareRecords, RoundTrip)
{
    // The values differ from the defaults where it matters: one formula flag is true and the other
    // false, and neither may come back as unset, which is a third state.
    ExportSpec spec(QStringLiteral("saved"), QStringLiteral("xlsx"));
    spec.fileName = QStringLiteral("=COLUMN(\"g\")");
    spec.fileNameFormula = true;
    spec.sheetName = QStringLiteral("S");
    spec.sheetNameFormula = false;
    ExportColumnConfig c(QStringLiteral("a"), false);
    c.format = QStringLiteral("0.00%");
    c.locale = QString();
    c.maxDecimalPlaces = 3;
    spec.configs = {c, ExportColumnConfig(QStringLiteral("b"))};
    EXPECT_EQ(exportSpecFromJson(Json::parse(exportSpecToJson(spec).dump())), spec);

    SharedPipeline shared;
    shared.detail.name = QStringLiteral("p");
    shared.detail.exports = {spec};
    shared.share.inputType = ShareInputType::empty;
    shared.share.rowCount = 7;
    shared.share.canClone = false;
    shared.share.variables["v"] = "preset";
    EXPECT_EQ(sharedPipelineFromJson(Json::parse(sharedPipelineToJson(shared).dump())), shared);
}

// The reader is a template parameter, so functions with different return types fit. A read that
// succeeds is reported as a failure, and an exception of another type is not caught here and fails
// the calling test.
template <typename Read>
void expectReadError(Read read, const char *json, const char *path)
{
    try {
        read(Json::parse(json));
        ADD_FAILURE() << "read did not fail: " << json;
    } catch (const JsonReadError &e) {
        EXPECT_EQ(e.path(), QString::fromLatin1(path)) << e.what();
    }
}

TEST(ExportAndShareRecords, ReaderCases)
{
    // One formula flag is missing and the other is null; both read as unset, and the writer turns
    // the missing one into an explicit null.
    const ExportSpec spec = exportSpecFromJson(Json::parse(
        R"j({"table":"","format":"json","fileName":"f","sheetName":"Sheet1","sheetNameFormula":null,
             "configs":[{"columnId":"a","format":null},{"columnId":"b","maxDecimalPlaces":2.0},{"columnId":"c","maxDecimalPlaces":-1}]})j"));
    EXPECT_FALSE(spec.fileNameFormula);
    EXPECT_FALSE(spec.sheetNameFormula);
    EXPECT_EQ(exportSpecToJson(spec)["fileNameFormula"], Json(nullptr));
    EXPECT_TRUE(spec.configs[0].exported);
    EXPECT_FALSE(spec.configs[0].format);
    // Decimal places arrive as JSON numbers of any kind: 2.0 becomes the integer 2, and -1 is
    // raised to 0.
    EXPECT_EQ(spec.configs[1].maxDecimalPlaces, 2);
    EXPECT_EQ(spec.configs[2].maxDecimalPlaces, 0);
    EXPECT_EQ(spec.table, QString());                                   // kept as stored ...
    EXPECT_EQ(exportTableName(spec), QStringLiteral("__MAIN_TABLE__")); // ... and read as the main table

    expectReadError(exportSpecFromJson, R"j({"table":null,"format":"csv","fileName":"","sheetName":"","configs":[]})j",
                    "table");
    expectReadError(exportSpecFromJson, R"j({"table":"t","format":"csv","fileName":"","sheetName":""})j", "configs");
    expectReadError(exportSpecFromJson,
                    R"j({"table":"t","format":"csv","fileName":"","sheetName":"","configs":[{"exported":true}]})j",
                    "configs[0].columnId");

    const ShareSettings share = shareSettingsFromJson(
        Json::parse(R"j({"enable":false,"inputType":"emptyFix","rowCount":5000000.9,"variables":{"b":1,"a":"x"}})j"));
    // The document has no canClone key, and cloning is then allowed.
    EXPECT_TRUE(share.canClone);
    EXPECT_EQ(share.inputType, ShareInputType::emptyFix);
    // Row counts are forced into range instead of being refused: 5000000.9 comes down to the
    // maximum and -3 goes up to 0.
    EXPECT_EQ(share.rowCount, kMaxEmptyTableRows);
    // Variable values keep their JSON type, so 1 stays a number beside the string "x", and b stays
    // ahead of a.
    EXPECT_EQ(share.variables.dump(), R"j({"b":1,"a":"x"})j");
    EXPECT_EQ(shareSettingsFromJson(Json::parse(R"j({"enable":true,"inputType":"file","rowCount":-3,"variables":{}})j"))
                  .rowCount,
              0);

    // A missing object and a null one are refused alike, both under the key's own path.
    expectReadError(shareSettingsFromJson, R"j({"enable":true,"inputType":"file","rowCount":1})j", "variables");
    expectReadError(shareSettingsFromJson, R"j({"enable":true,"inputType":"file","rowCount":1,"variables":null})j",
                    "variables");
    // Clamping applies to numbers only; a number inside a string is refused, not converted.
    expectReadError(shareSettingsFromJson, R"j({"enable":true,"inputType":"file","rowCount":"1","variables":{}})j",
                    "rowCount");
    expectReadError(shareSettingsFromJson, R"j({"enable":true,"inputType":"","rowCount":1,"variables":{}})j",
                    "inputType");
    // Enum names are compared with case, so "File" does not pass for "file".
    expectReadError(shareSettingsFromJson, R"j({"enable":true,"inputType":"File","rowCount":1,"variables":{}})j",
                    "inputType");

    const SharedPipeline shared = sharedPipelineFromJson(Json::parse(
        R"j({"id":"demo01","detail":{"id":"ignored","name":"p","description":"d","input":{"columns":[],"variables":[]},"stages":[],"exports":[]},
             "share":{"enable":true,"inputType":"file","rowCount":100,"variables":{}}})j"));
    // The document has an id at its top and another inside detail, and neither reaches the
    // pipeline.
    EXPECT_EQ(shared.detail.uid, QString());
    EXPECT_EQ(shared.detail.id, QString());
    // The nested reader's error gains the outer key, so the path starts at the top of the shared
    // document.
    expectReadError(sharedPipelineFromJson, R"j({"detail":{"name":"p"},"share":{}})j", "detail.description");
    expectReadError(sharedPipelineFromJson, R"j({"data":{},"share":{}})j", "detail");
}

TEST(ExportAndShareRecords, PipelineIdAndUid)
{
    // The two ids are treated differently on reading: uid is taken over while id is dropped. On
    // writing both are left out.
    const Pipeline p = pipelineFromJson(Json::parse(
        R"j({"id":"stored","uid":"share-uid","name":"p","description":"","input":{"columns":[],"variables":[]},"stages":[],"exports":[]})j"));
    EXPECT_EQ(p.id, QString());
    EXPECT_EQ(p.uid, QStringLiteral("share-uid"));
    const Json written = pipelineToJson(p);
    EXPECT_FALSE(written.contains("id"));
    EXPECT_FALSE(written.contains("uid"));
}

} // namespace
} // namespace qv
