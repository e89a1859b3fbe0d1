// The remote store against the loopback backend.
#include "services/remote_pipeline_store.h"

#include "core/model/json_read_error.h"

#include "service_harness.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::awaitTask;
using test::FakeJson;
using test::namedPipeline;
using test::ScriptedAnswer;
using test::ServiceHarness;

ScriptedAnswer answerWith(int status, QByteArray body, QByteArray contentType = "application/json")
{
    ScriptedAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

struct RemoteStoreTest : testing::Test {
    ServiceHarness h;
    std::shared_ptr<RemotePipelineStore> store = RemotePipelineStore::create(h.api);
};

TEST_F(RemoteStoreTest, ListsInTheBackendsOrderWithIdsFromTheRecords)
{
    FakeJson data = pipelineToJson(namedPipeline("ignored", "Second"));
    data["uid"] = "uid-in-data";
    h.backend.addPipeline("bbbbbb", data, "uid-b");
    h.backend.addPipeline("aaaaaa", pipelineToJson(namedPipeline("x", "First")), "uid-a");
    h.backend.addPipeline("cccccc", FakeJson{{"name", "not a whole pipeline"}}, "uid-c");
    testing::internal::CaptureStdout();
    const QList<Pipeline> listed = awaitTask(store->listPipelines(&h.context));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(listed.size(), 2); // the unreadable third one is left out, with a line saying so
    EXPECT_EQ(listed[0].id, "bbbbbb");
    EXPECT_EQ(listed[0].uid, "uid-b");
    EXPECT_EQ(listed[0].name, "Second");
    EXPECT_EQ(listed[1].id, "aaaaaa");
    EXPECT_NE(printed.find("left out"), std::string::npos);

    h.backend.script("GET", "/v1/pipelines", answerWith(200, R"({"not": "a list"})"));
    EXPECT_THROW(awaitTask(store->listPipelines(&h.context)), JsonReadError);
}

TEST_F(RemoteStoreTest, WritesSendTheDocumentsAndTellWhetherTheBackendTookThem)
{
    EXPECT_EQ(awaitTask(store->createPipeline(&h.context, namedPipeline("aaaaaa", "A"))), "aaaaaa");
    const auto created = h.backend.requests("POST", "/v1/pipelines");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].body,
              QByteArray::fromStdString(
                  FakeJson{{"id", "aaaaaa"}, {"data", pipelineToJson(namedPipeline("aaaaaa", "A"))}}.dump()));
    ASSERT_NE(h.backend.pipeline("aaaaaa"), nullptr);

    EXPECT_TRUE(awaitTask(store->updatePipeline(&h.context, namedPipeline("aaaaaa", "A2"))));
    EXPECT_EQ(h.backend.pipeline("aaaaaa")->data["name"], "A2");
    EXPECT_TRUE(awaitTask(store->saveRuntime(&h.context, "aaaaaa", defaultRuntimeRecord())));
    EXPECT_EQ(h.backend.runtimes.value("aaaaaa"), runtimeRecordToJson(defaultRuntimeRecord()));
    ShareSettings settings;
    settings.enable = true;
    settings.rowCount = 5;
    EXPECT_TRUE(awaitTask(store->saveShareSettings(&h.context, "aaaaaa", settings)));
    EXPECT_EQ(awaitTask(store->loadShareSettings(&h.context, "aaaaaa")), settings);
    EXPECT_TRUE(awaitTask(store->deletePipeline(&h.context, "aaaaaa")));
    EXPECT_TRUE(h.backend.pipelines.isEmpty());
    EXPECT_TRUE(h.ui.errors.isEmpty());

    // Refused writes: the client shows the body, the caller learns it was not taken.
    h.backend.script("POST", "/v1/pipelines", answerWith(500, "disk full", "text/plain"));
    EXPECT_EQ(awaitTask(store->createPipeline(&h.context, namedPipeline("bbbbbb", "B"))), "");
    EXPECT_FALSE(awaitTask(store->updatePipeline(&h.context, namedPipeline("zzzzzz", "missing"))));
    EXPECT_FALSE(awaitTask(store->redeemShareCode(&h.context, "nope1")));
    EXPECT_EQ(h.ui.errors, (QStringList{"disk full", "Not Found", "Not Found"}));
}

TEST_F(RemoteStoreTest, ANeverRunPipelineGetsTheDefaultRecordStored)
{
    const RuntimeRecord first = awaitTask(store->loadRuntime(&h.context, "aaaaaa"));
    EXPECT_EQ(first.loadConfig, LoadConfig{});
    ASSERT_EQ(h.backend.requests("POST", "/v1/runtimes/aaaaaa").size(), 1);
    EXPECT_EQ(h.backend.runtimes.value("aaaaaa"), runtimeRecordToJson(defaultRuntimeRecord()));

    FakeJson stored = h.backend.runtimes.value("aaaaaa");
    stored["limit"] = 3;
    h.backend.runtimes.insert("aaaaaa", stored);
    EXPECT_EQ(awaitTask(store->loadRuntime(&h.context, "aaaaaa")).limit, 3);
    EXPECT_EQ(h.backend.requests("POST", "/v1/runtimes/aaaaaa").size(), 1);
    EXPECT_TRUE(h.ui.errors.isEmpty());
}

TEST_F(RemoteStoreTest, OtherStatusesOfAReadShowTheBodyAndFail)
{
    // 403: the store's own dialog; 500: the client's and the store's.
    const std::pair<int, int> cases[] = {{403, 1}, {500, 2}};
    for (const auto &[status, dialogs] : cases) {
        SCOPED_TRACE(status);
        h.ui.errors.clear();
        h.backend.script("GET", "/v1/runtimes/aaaaaa", answerWith(status, "go away", "text/plain"));
        try {
            awaitTask(store->loadRuntime(&h.context, "aaaaaa"));
            ADD_FAILURE() << "loadRuntime did not fail";
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().isEmpty());
        }
        EXPECT_EQ(h.ui.errors.size(), dialogs);
        EXPECT_EQ(h.ui.errors.value(0), "go away");
        h.backend.script("GET", "/v1/share/aaaaaa", answerWith(status, "go away", "text/plain"));
        EXPECT_THROW(awaitTask(store->loadShareSettings(&h.context, "aaaaaa")), StoreError);
    }
    EXPECT_TRUE(h.backend.requests("POST", "/v1/runtimes/aaaaaa").isEmpty());
}

TEST_F(RemoteStoreTest, MissingShareSettingsGiveTheRemoteDefaultsWithoutStoringThem)
{
    const ShareSettings settings = awaitTask(store->loadShareSettings(&h.context, "aaaaaa"));
    EXPECT_EQ(settings.rowCount, 100);
    EXPECT_FALSE(settings.enable);
    EXPECT_TRUE(settings.canClone);
    EXPECT_TRUE(h.backend.requests("POST", "/v1/share/aaaaaa").isEmpty());
}

TEST_F(RemoteStoreTest, ShareCodesComeFromTheTokenAndNeverFromARefusal)
{
    h.backend.addPipeline("aaaaaa", pipelineToJson(namedPipeline("x", "A")));
    const QString code = awaitTask(store->createShareCode(&h.context, "aaaaaa"));
    EXPECT_EQ(code.size(), 5);
    EXPECT_EQ(h.backend.temporaryCodes.value(code), "aaaaaa");

    h.backend.script("POST", "/v1/pipelines/aaaaaa/share", answerWith(200, R"({"token": null})"));
    EXPECT_EQ(awaitTask(store->createShareCode(&h.context, "aaaaaa")), "");
    h.backend.script("POST", "/v1/pipelines/aaaaaa/share", answerWith(200, R"({})"));
    EXPECT_EQ(awaitTask(store->createShareCode(&h.context, "aaaaaa")), "");
    h.backend.script("POST", "/v1/pipelines/aaaaaa/share", answerWith(500, R"({"token": "looks-real"})"));
    EXPECT_EQ(awaitTask(store->createShareCode(&h.context, "aaaaaa")), "");

    // Redeeming copies the pipeline into the user's own.
    EXPECT_TRUE(awaitTask(store->redeemShareCode(&h.context, code)));
    EXPECT_EQ(h.backend.pipelines.size(), 2);
}

TEST_F(RemoteStoreTest, SharedPipelinesReadDataAndShare)
{
    FakeJson data = pipelineToJson(namedPipeline("x", "Shared"));
    h.backend.addPipeline("aaaaaa", data, "uid-shared");
    ShareSettings settings;
    settings.enable = true;
    settings.rowCount = 42;
    h.backend.shareSettings.insert("aaaaaa", shareSettingsToJson(settings));
    const SharedPipeline shared = awaitTask(store->loadSharedPipeline(&h.context, "uid-shared"));
    EXPECT_EQ(shared.detail.name, "Shared");
    EXPECT_EQ(shared.detail.id, "");
    EXPECT_EQ(shared.detail.uid, "uid-shared");
    EXPECT_EQ(shared.share, settings);

    // A 404 page is no document.
    EXPECT_THROW(awaitTask(store->loadSharedPipeline(&h.context, "nosuch")), JsonReadError);
}

TEST_F(RemoteStoreTest, IdsAndCodesAreCheckedAndEncodedBeforeAnythingIsSent)
{
    EXPECT_THROW(awaitTask(store->loadRuntime(&h.context, "a/b")), StoreError);
    EXPECT_THROW(awaitTask(store->deletePipeline(&h.context, "../x")), StoreError);
    EXPECT_THROW(awaitTask(store->updatePipeline(&h.context, namedPipeline("a?b", "A"))), StoreError);
    EXPECT_THROW(awaitTask(store->loadSharedPipeline(&h.context, "a/b")), StoreError);
    EXPECT_THROW(awaitTask(store->loadSharedPipeline(&h.context, "..")), StoreError);
    EXPECT_TRUE(h.backend.log().isEmpty());

    // Demo codes are Base64 followed by ":1".
    EXPECT_THROW(awaitTask(store->loadSharedPipeline(&h.context, "YWJjZGVm:1")), JsonReadError);
    ASSERT_EQ(h.backend.log().size(), 1);
    EXPECT_EQ(h.backend.log()[0].path, "/v1/pipelines/share/YWJjZGVm%3A1");
}

} // namespace
} // namespace qv
