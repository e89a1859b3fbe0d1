/*
 * Checks how a runtime record is read from and written to JSON. Reading fills in missing optional
 * parts and clamps numbers that are out of range, but refuses missing required parts and values of
 * the wrong kind with the key path. Writing puts out unset parts as null in a fixed key order, and
 * what is written reads back equal.
 */
#include "core/model/json_read_error.h"
#include "core/model/runtime_record.h"
#include "support/import_test_support.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

TEST(RuntimeRecord, ReadsStoredRecordsWithDefaultsAndClamps)
{
    const RuntimeRecord r = runtimeRecordFromJson(parse(R"({
        "loadConfig": {"skipRows": 1, "skipColumns": 0, "includeHeader": true},
        "mapColumnConfig": {"b": {"enable": true, "fileIndex": 2.9, "invalidOp": "setZero"},
                            "a": {"enable": false, "fileIndex": -1, "invalidOp": null},
                            "c": {"enable": true, "fileIndex": -7}},
        "variables": {"v1": "x"},
        "extra": "ignored"})"));
    // The sheet name and the row count are missing from the document, so they read as unset and as
    // 100.
    EXPECT_EQ(r.loadConfig, (LoadConfig{1, 0, true, std::nullopt, 100}));
    ASSERT_EQ(r.mapColumnConfig.size(), 3);
    EXPECT_EQ(r.mapColumnConfig.begin()->first, QStringLiteral("b")) << "stored order is kept";
    // File indexes are cut to whole numbers and have -1 as their lowest value: 2.9 gives 2, -1
    // stays, and -7 is raised to -1.
    EXPECT_EQ(*r.mapColumnConfig.find(QStringLiteral("b")), (ColumnMapping{true, 2, InvalidOp::setZero}));
    EXPECT_EQ(*r.mapColumnConfig.find(QStringLiteral("a")), (ColumnMapping{false, -1, std::nullopt}));
    EXPECT_EQ(r.mapColumnConfig.find(QStringLiteral("c"))->fileIndex, -1);
    EXPECT_EQ(*r.variables.find(QStringLiteral("v1")), QStringLiteral("x"));
    EXPECT_FALSE(r.limit.has_value());
    EXPECT_TRUE(r.unmappedHeaders.isEmpty());

    // Counts from documents are clamped: no negative skips, no empty table beyond a million rows.
    const LoadConfig c = loadConfigFromJson(
        parse(R"({"skipRows": -4, "skipColumns": 1e30, "includeHeader": false, "sheetName": "S", "rowCount": 5e9})"));
    // The skip of -4 becomes 0, 1e30 stops at the largest 32-bit integer instead of overflowing,
    // and 5e9 rows are cut to 1000000.
    EXPECT_EQ(c, (LoadConfig{0, 2147483647, false, QStringLiteral("S"), 1000000}));
    // A negative limit reads as 0, which is not the same as the unset limit of a record without
    // that key.
    EXPECT_EQ(runtimeRecordFromJson(parse(R"({"loadConfig": {"skipRows": 0, "skipColumns": 0, "includeHeader": true},
        "mapColumnConfig": {}, "variables": {}, "limit": -3})"))
                  .limit,
              0);
}

TEST(RuntimeRecord, WritesEveryKeyInOrderAndReadsItBack)
{
    RuntimeRecord r = defaultRuntimeRecord();
    r.mapColumnConfig.set(QStringLiteral("t"), ColumnMapping{true, 0, std::nullopt});
    r.mapColumnConfig.set(QStringLiteral("n"), ColumnMapping{false, -1, InvalidOp::stopD});
    r.variables.set(QStringLiteral("v"), QStringLiteral("é"));
    const Json j = runtimeRecordToJson(r);
    // The mapping for t was set before n, and the text keeps that order. The unset sheet name,
    // invalidOp and limit still appear, as null.
    EXPECT_EQ(
        j.dump(),
        R"({"loadConfig":{"skipRows":0,"skipColumns":0,"includeHeader":true,"sheetName":null,"rowCount":100},)"
        R"("mapColumnConfig":{"t":{"enable":true,"fileIndex":0,"invalidOp":null},"n":{"enable":false,"fileIndex":-1,"invalidOp":"stopD"}},)"
        R"("variables":{"v":"é"},"limit":null})");
    // The parts are compared one by one, then a limit is set for a second trip, so both the null
    // and the number are covered.
    const RuntimeRecord back = runtimeRecordFromJson(j);
    EXPECT_EQ(back.loadConfig, r.loadConfig);
    EXPECT_EQ(back.mapColumnConfig, r.mapColumnConfig);
    EXPECT_EQ(back.variables, r.variables);
    r.limit = 10;
    EXPECT_EQ(runtimeRecordFromJson(runtimeRecordToJson(r)).limit, 10);
}

TEST(RuntimeRecord, RejectsDocumentsOfTheWrongForm)
{
    // A valid loadConfig shared by several cases, so that their only mistake lies in the part
    // under test.
    const char *base = R"({"skipRows": 0, "skipColumns": 0, "includeHeader": true})";
    struct Bad {
        std::string doc;
        const char *path;
        const char *detail;
    };
    // A wrong invalidOp must be answered with the list of accepted names, so adding a name to that
    // enum changes the text expected here. The path includes map keys, as in
    // mapColumnConfig.a.enable.
    const std::vector<Bad> cases = {
        {R"({"mapColumnConfig": {}, "variables": {}})", "loadConfig", ""},
        {std::string(
             R"({"loadConfig": {"skipRows": "1", "skipColumns": 0, "includeHeader": true}, "mapColumnConfig": {}, "variables": {}})"),
         "loadConfig.skipRows", ""},
        {std::string(R"({"loadConfig": )") + base
             + R"(, "mapColumnConfig": {"a": {"enable": true, "fileIndex": 0, "invalidOp": "setzero"}}, "variables": {}})",
         "mapColumnConfig.a.invalidOp", "stop, skip, setEmpty, setZero, stopD, skipD, setEmptyD"},
        {std::string(R"({"loadConfig": )") + base + R"(, "mapColumnConfig": {"a": {"fileIndex": 0}}, "variables": {}})",
         "mapColumnConfig.a.enable", ""},
        {std::string(R"({"loadConfig": )") + base + R"(, "mapColumnConfig": {}, "variables": {"v": 3}})", "variables.v",
         ""},
        {std::string(R"({"loadConfig": )") + base + R"(, "mapColumnConfig": {}})", "variables", ""},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.doc);
        try {
            runtimeRecordFromJson(Json::parse(c.doc));
            ADD_FAILURE() << "read without failing";
        } catch (const JsonReadError &e) {
            // The path has to match exactly, while the detail need only occur somewhere in the
            // message, which leaves the wording around it free.
            EXPECT_EQ(e.path(), QString::fromUtf8(c.path));
            EXPECT_TRUE(e.detail().contains(QString::fromUtf8(c.detail))) << e.what();
        }
    }
}

} // namespace
} // namespace qv
