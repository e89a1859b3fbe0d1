// The remote store against the loopback backend.
#include "services/remote_pipeline_store.h"

#include "core/model/json_read_error.h"

#include "service_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

using test::awaitTask;
using test::FakeJson;
using test::namedPipeline;
using test::ScriptedAnswer;
using test::ServiceHarness;

// Leaves times at its default, unlike the answers that image tests repeat, so tests script an
// answer again before each request that should get it.
ScriptedAnswer answerWith(int status, QByteArray body, QByteArray contentType = "application/json")
{
    ScriptedAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

// The harness comes first because the store is built from its api. In the tests h.backend is the
// server's side, h.ui.errors collects the dialogs shown, and h.context is the object each
// operation is called with.
struct RemoteStoreTest : testing::Test {
    ServiceHarness h;
    std::shared_ptr<RemotePipelineStore> store = RemotePipelineStore::create(h.api);
};

TEST_F(RemoteStoreTest, ListsInTheBackendsOrderWithIdsFromTheRecords)
{
    FakeJson data = pipelineToJson(namedPipeline("ignored", "Second"));
    // The document carries a uid of its own, which must lose against the one in the record around
    // it: "uid-b" is expected below.
    data["uid"] = "uid-in-data";
    // Added before "aaaaaa", so a list sorted by id would come out the other way round.
    h.backend.addPipeline("bbbbbb", data, "uid-b");
    h.backend.addPipeline("aaaaaa", pipelineToJson(namedPipeline("x", "First")), "uid-a");
    h.backend.addPipeline("cccccc", FakeJson{{"name", "not a whole pipeline"}}, "uid-c");
    testing::internal::CaptureStdout();
    const QList<Pipeline> listed = awaitTask(store->listPipelines(&h.context));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(listed.size(), 2); // the unreadable third one is left out, with a line saying so
    EXPECT_EQ(listed[0].id, "bbbbbb");
    EXPECT_EQ(listed[0].uid, "uid-b");
    EXPECT_EQ(listed[0].name, "Second");
    EXPECT_EQ(listed[1].id, "aaaaaa");
    EXPECT_NE(printed.find("left out"), std::string::npos);
    // Said once, or a pipeline just redeemed or cloned would vanish without a word.
    ASSERT_EQ(h.ui.errors.size(), 1);
    // The position counts from zero, so "pipeline 2" is the third record, "cccccc".
    EXPECT_TRUE(h.ui.errors[0].startsWith("A pipeline of your account cannot be read and is not shown (pipeline 2:"))
        << h.ui.errors[0].toStdString();

    // One unreadable record costs only that record, but an answer that is not a list leaves
    // nothing to show, so the whole operation fails.
    h.backend.script("GET", "/v1/pipelines", answerWith(200, R"({"not": "a list"})"));
    EXPECT_THROW(awaitTask(store->listPipelines(&h.context)), StoreError);
    ASSERT_EQ(h.ui.errors.size(), 2);
    EXPECT_TRUE(h.ui.errors[1].startsWith("The backend's answer could not be read:")) << h.ui.errors[1].toStdString();
    EXPECT_TRUE(h.ui.errors[1].contains("the pipeline list must be an array")) << h.ui.errors[1].toStdString();
}

// A pipeline of the list past the document limits is refused from the answer's bytes without being
// built, and only it is left out.
TEST_F(RemoteStoreTest, AListedPipelinePastTheLimitsIsLeftOutAlone)
{
    h.backend.addPipeline("aaaaaa", pipelineToJson(namedPipeline("x", "First")), "uid-a");
    // Stands between two good records, so reading has to go on correctly after the refused one.
    h.backend.addPipeline("bbbbbb", test::tooLongPipelineJson("Long"), "uid-b");
    h.backend.addPipeline("cccccc", pipelineToJson(namedPipeline("x", "Third")), "uid-c");
    testing::internal::CaptureStdout();
    const QList<Pipeline> listed = awaitTask(store->listPipelines(&h.context));
    // The output is only taken out of the test log; what the user is told is checked through the
    // dialog.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].name, "First");
    EXPECT_EQ(listed[1].name, "Third");
    ASSERT_EQ(h.ui.errors.size(), 1);
    // "pipeline 1" is the second record, counted from zero, and the path starts at "data" because
    // the document sits inside its record. 10,001 stages are one more than allowed.
    EXPECT_EQ(h.ui.errors[0],
              "A pipeline of your account cannot be read and is not shown (pipeline 1: \"data.stages\": "
              "the pipeline has more than 10,000 stages (10,001), so it cannot be opened).");
}

TEST_F(RemoteStoreTest, WritesSendTheDocumentsAndTellWhetherTheBackendTookThem)
{
    EXPECT_EQ(awaitTask(store->createPipeline(&h.context, namedPipeline("aaaaaa", "A"))), "aaaaaa");
    const auto created = h.backend.requests("POST", "/v1/pipelines");
    ASSERT_EQ(created.size(), 1);
    // The body is compared as text, so the order of the keys and the spacing count too.
    EXPECT_EQ(created[0].body,
              QByteArray::fromStdString(
                  FakeJson{{"id", "aaaaaa"}, {"data", pipelineToJson(namedPipeline("aaaaaa", "A"))}}.dump()));
    // Asserted because the check after the update reads through this pointer.
    ASSERT_NE(h.backend.pipeline("aaaaaa"), nullptr);

    EXPECT_TRUE(awaitTask(store->updatePipeline(&h.context, namedPipeline("aaaaaa", "A2"))));
    EXPECT_EQ(h.backend.pipeline("aaaaaa")->data["name"], "A2");
    EXPECT_TRUE(awaitTask(store->saveRuntime(&h.context, "aaaaaa", defaultRuntimeRecord())));
    EXPECT_EQ(h.backend.runtimes.value("aaaaaa"), runtimeRecordToJson(defaultRuntimeRecord()));
    // Both values differ from the remote defaults (not enabled, 100 rows), so settings that were
    // lost on the way could not pass for the stored ones.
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
    // A refused create is reported by an empty id where a successful one returns the pipeline's
    // id; it does not throw.
    EXPECT_EQ(awaitTask(store->createPipeline(&h.context, namedPipeline("bbbbbb", "B"))), "");
    EXPECT_FALSE(awaitTask(store->updatePipeline(&h.context, namedPipeline("zzzzzz", "missing"))));
    EXPECT_FALSE(awaitTask(store->redeemShareCode(&h.context, "nope1")));
    // One entry for each refused write, in order: create, update, redeem. The store adds no dialog
    // of its own.
    EXPECT_EQ(h.ui.errors, (QStringList{"disk full", "Not Found", "Not Found"}));
}

TEST_F(RemoteStoreTest, ANeverRunPipelineGetsTheDefaultRecordStored)
{
    // Nothing was stored for this id. The store takes that as "never run", posts the default
    // record and returns it, so a plain read causes one write.
    const RuntimeRecord first = awaitTask(store->loadRuntime(&h.context, "aaaaaa"));
    EXPECT_EQ(first.loadConfig, LoadConfig{});
    ASSERT_EQ(h.backend.requests("POST", "/v1/runtimes/aaaaaa").size(), 1);
    EXPECT_EQ(h.backend.runtimes.value("aaaaaa"), runtimeRecordToJson(defaultRuntimeRecord()));

    // Changed on the backend's side, so the second load can only get 3 by asking again.
    FakeJson stored = h.backend.runtimes.value("aaaaaa");
    stored["limit"] = 3;
    h.backend.runtimes.insert("aaaaaa", stored);
    EXPECT_EQ(awaitTask(store->loadRuntime(&h.context, "aaaaaa")).limit, 3);
    // Still the one request from the first load: a record that exists is not overwritten with the
    // default.
    EXPECT_EQ(h.backend.requests("POST", "/v1/runtimes/aaaaaa").size(), 1);
    EXPECT_TRUE(h.ui.errors.isEmpty());
}

TEST_F(RemoteStoreTest, OtherStatusesOfAReadShowTheBodyAndFail)
{
    // 403: the store's own dialog; 500: the client's alone.
    const std::pair<int, int> cases[] = {{403, 1}, {500, 1}};
    for (const auto &[status, dialogs] : cases) {
        SCOPED_TRACE(status);
        // Dialogs pile up in the harness, so each round starts from an empty list to count only
        // its own.
        h.ui.errors.clear();
        h.backend.script("GET", "/v1/runtimes/aaaaaa", answerWith(status, "go away", "text/plain"));
        // Written out instead of EXPECT_THROW because the message has to be read. An empty one
        // tells the caller that the user has already seen the error and it must not be shown
        // again.
        try {
            awaitTask(store->loadRuntime(&h.context, "aaaaaa"));
            ADD_FAILURE() << "loadRuntime did not fail";
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().isEmpty());
        }
        EXPECT_EQ(h.ui.errors.size(), dialogs);
        // value(0) gives an empty string on an empty list, so the test reports a mismatch and does
        // not crash after the expectation above has failed.
        EXPECT_EQ(h.ui.errors.value(0), "go away");
        // The other read must fail in the same way, not fall back to default settings as it does
        // when they are missing.
        h.backend.script("GET", "/v1/share/aaaaaa", answerWith(status, "go away", "text/plain"));
        EXPECT_THROW(awaitTask(store->loadShareSettings(&h.context, "aaaaaa")), StoreError);
    }
    // Only a missing record may be replaced by the default. Taking a 403 or a 500 for "never run"
    // would overwrite a record that the backend may still hold.
    EXPECT_TRUE(h.backend.requests("POST", "/v1/runtimes/aaaaaa").isEmpty());
}

TEST_F(RemoteStoreTest, MissingShareSettingsGiveTheRemoteDefaultsWithoutStoringThem)
{
    // Missing settings are answered with defaults as a missing run record is, but nothing is
    // posted back. The default here is 100 rows, against 10 in the local store.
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
    // The code is made by the backend; the store hands it on as it came, and the backend's own
    // table confirms which pipeline it stands for.
    EXPECT_EQ(code.size(), 5);
    EXPECT_EQ(h.backend.temporaryCodes.value(code), "aaaaaa");

    // No code is a failure, shown once: the caller never shows a code or a second message.
    for (const auto &[status, body] : {std::pair{200, R"({"token": null})"}, std::pair{200, R"({})"},
                                       std::pair{500, R"({"token": "looks-real"})"}}) {
        h.ui.errors.clear();
        h.backend.script("POST", "/v1/pipelines/aaaaaa/share", answerWith(status, body));
        try {
            awaitTask(store->createShareCode(&h.context, "aaaaaa"));
            ADD_FAILURE() << "a code from " << body;
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().isEmpty()) << body;
        }
        EXPECT_EQ(h.ui.errors.size(), 1) << body;
    }

    // Redeeming copies the pipeline into the user's own.
    EXPECT_TRUE(awaitTask(store->redeemShareCode(&h.context, code)));
    // The original and its copy. The code made at the start still works after the failed attempts
    // in between.
    EXPECT_EQ(h.backend.pipelines.size(), 2);
}

// A code whose shared document this program cannot read is refused by name before the backend
// copies it: nothing is added to the account.
TEST_F(RemoteStoreTest, RedeemingAnUnreadableSharedDocumentSaysWhyAndAddsNothing)
{
    h.backend.addPipeline("aaaaaa", pipelineToJson(namedPipeline("x", "A")), "uid-a");
    h.backend.temporaryCodes.insert("code1", "aaaaaa");
    // 300 levels of brackets, properly closed: the text is valid JSON, so only the limit of 200
    // levels can refuse it.
    const QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
    // Refused for its stages before it is parsed, which would fail where the text breaks off.
    const QByteArray tooLong = QByteArray::fromStdString(test::tooLongPipelineJson("Long").dump());
    // Keeps everything up to the last "]" that has a comma after it and drops the comma and the
    // rest, so the document's object is left open. A parser would complain about the broken end,
    // and the stage count is named only if it is checked first.
    const QByteArray tooLongCut = tooLong.left(tooLong.lastIndexOf("],") + 1);
    // Each body goes with words that its dialog must contain. The bodies break in different ways:
    // too many stages, text cut short, nesting too deep, a wrong type inside "data", and no "data"
    // at all.
    const std::pair<QByteArray, const char *> cases[] = {
        {R"({"data": )" + tooLongCut + R"(, "share": {)", "\"data.stages\": the pipeline has more than 10,000 stages"},
        {R"({"data": {"name": "cut short")", "not a JSON document"},
        {R"({"data": )" + deep + R"(, "share": {}})", "deeper than 200 levels"},
        {R"({"data": {"name": 5}, "share": {}})", "data"},
        {R"({"share": {}})", "data"},
    };
    for (const auto &[body, named] : cases) {
        // Only the start of the body is put in the trace, because the first one holds more than
        // 10,000 stages.
        SCOPED_TRACE(body.left(60).toStdString());
        h.ui.errors.clear();
        // The check for a POST below must see the requests of this round only.
        h.backend.clearLog();
        h.backend.script("GET", "/v1/pipelines/share/code1", answerWith(200, body));
        // Redeeming first reads the shared document with a GET and sends the POST that copies it
        // only if it could be read. An unreadable one gives false and one dialog, not an
        // exception.
        EXPECT_FALSE(awaitTask(store->redeemShareCode(&h.context, "code1")));
        ASSERT_EQ(h.ui.errors.size(), 1);
        EXPECT_TRUE(h.ui.errors[0].startsWith("The pipeline shared under this code cannot be read"))
            << h.ui.errors[0].toStdString();
        EXPECT_TRUE(h.ui.errors[0].contains(named)) << h.ui.errors[0].toStdString();
        EXPECT_TRUE(h.backend.requests("POST", "/v1/pipelines/share/code1").isEmpty());
        // Still only the pipeline added at the start: no copy was made.
        EXPECT_EQ(h.backend.pipelines.size(), 1);
    }
}

TEST_F(RemoteStoreTest, SharedPipelinesReadDataAndShare)
{
    FakeJson data = pipelineToJson(namedPipeline("x", "Shared"));
    h.backend.addPipeline("aaaaaa", data, "uid-shared");
    ShareSettings settings;
    settings.enable = true;
    settings.rowCount = 42;
    h.backend.shareSettings.insert("aaaaaa", shareSettingsToJson(settings));
    // Asked for by uid, not by id. The result carries that uid and an empty id, so code that needs
    // an id cannot take a shared pipeline as it comes.
    const SharedPipeline shared = awaitTask(store->loadSharedPipeline(&h.context, "uid-shared"));
    EXPECT_EQ(shared.detail.name, "Shared");
    EXPECT_EQ(shared.detail.id, "");
    EXPECT_EQ(shared.detail.uid, "uid-shared");
    EXPECT_EQ(shared.share, settings);

    // A pipeline past the document limits is refused from the answer's bytes, in the error dialog.
    h.backend.addPipeline("bbbbbb", test::tooLongPipelineJson("Long"), "uid-long");
    // Here a single document was asked for, so there is nothing else to show and the operation
    // fails, where the list only leaves the pipeline out.
    EXPECT_THROW(awaitTask(store->loadSharedPipeline(&h.context, "uid-long")), StoreError);
    ASSERT_EQ(h.ui.errors.size(), 1);
    EXPECT_EQ(h.ui.errors[0],
              "The backend's answer could not be read: \"data.stages\": the pipeline has more than 10,000 "
              "stages (10,001), so it cannot be opened");
    // Emptied so that the last check can show that a missing link opens no dialog.
    h.ui.errors.clear();

    // A link that leads nowhere: the page says so itself (a demo then shows its own copy).
    try {
        // The other way round from the failures elsewhere: the message is filled in and no dialog
        // opens, so showing the text is left to the caller.
        awaitTask(store->loadSharedPipeline(&h.context, "nosuch"));
        ADD_FAILURE() << "a pipeline from a 404";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.message(), "Not Found");
    }
    EXPECT_TRUE(h.ui.errors.isEmpty());
}

// Every store operation, with the backend failing in each way: one dialog in words, and the
// operation fails (a shown StoreError, or a write not taken); nothing is only printed, and no write
// reaches the backend twice.
TEST(RemoteStoreFailures, EveryOperationShowsEachFailureOnceAndNeverSucceeds)
{
    using test::FailureMode;
    using Operation = std::function<QCoro::Task<bool>(RemotePipelineStore &, QObject *)>; // true: it worked
    // Brings the different results down to one bool. A read has worked if it returns at all, a
    // write if it answers true, and create and share code if the string is not empty. The lambdas
    // capture nothing, since captures live in the closure and not in the coroutine's own frame.
    const std::pair<const char *, Operation> operations[] = {
        {"list", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             co_await s.listPipelines(c);
             co_return true;
         }},
        {"create", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             const QString id = co_await s.createPipeline(c, namedPipeline("bbbbbb", "B"));
             co_return !id.isEmpty();
         }},
        {"update", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             co_return co_await s.updatePipeline(c, namedPipeline("aaaaaa", "A2"));
         }},
        {"delete", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             co_return co_await s.deletePipeline(c, QStringLiteral("aaaaaa"));
         }},
        {"load run record", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             co_await s.loadRuntime(c, QStringLiteral("aaaaaa"));
             co_return true;
         }},
        {"save run record", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             co_return co_await s.saveRuntime(c, QStringLiteral("aaaaaa"), defaultRuntimeRecord());
         }},
        {"load shared", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             co_await s.loadSharedPipeline(c, QStringLiteral("uid-a"));
             co_return true;
         }},
        {"share code", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             const QString code = co_await s.createShareCode(c, QStringLiteral("aaaaaa"));
             co_return !code.isEmpty();
         }},
        {"redeem", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             co_return co_await s.redeemShareCode(c, QStringLiteral("code1"));
         }},
        {"load share settings", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             co_await s.loadShareSettings(c, QStringLiteral("aaaaaa"));
             co_return true;
         }},
        {"save share settings", [](RemotePipelineStore &s, QObject *c) -> QCoro::Task<bool> {
             co_return co_await s.saveShareSettings(c, QStringLiteral("aaaaaa"), ShareSettings());
         }},
    };
    // Each way of failing goes with words its dialog must contain. A stopped backend and a reset
    // connection look the same to the user, so they share theirs.
    const std::pair<FailureMode, const char *> modes[] = {
        {FailureMode::errorStatus, "internal failure"},
        {FailureMode::html, "a web page instead of data"},
        {FailureMode::silent, "did not answer within"},
        {FailureMode::stopped, "No answer from 127.0.0.1"},
        {FailureMode::reset, "No answer from 127.0.0.1"},
    };
    // Five ways of failing times eleven operations make 55 rounds, each with its own backend,
    // client and store.
    for (const auto &[mode, shown] : modes) {
        for (const auto &[name, operation] : operations) {
            SCOPED_TRACE(std::string(name) + " / " + shown);
            // A client of its own for each: Qt's network layer stops sending again by itself once it
            // has, on a connection that never gave an answer, so a shared one would hide the fault.
            ServiceHarness h(std::chrono::milliseconds(300));
            // The pipeline and the code exist, so without the failure the operations would find
            // what they ask for, and a missing record cannot be the reason they fail.
            h.backend.addPipeline("aaaaaa", pipelineToJson(namedPipeline("x", "A")), "uid-a");
            h.backend.temporaryCodes.insert("code1", "aaaaaa");
            const auto store = RemotePipelineStore::create(h.api);
            // Switched on last, after the data is in place and the store is built, so it affects
            // only the operation under test.
            h.backend.fail(mode);
            // Stays false if the operation throws, so a failure by exception and one by return
            // value end in the same check.
            bool worked = false;
            try {
                worked = awaitTask(operation(*store, &h.context));
            } catch (const StoreError &e) {
                EXPECT_TRUE(e.message().isEmpty()) << "the caller would show it again: " << e.what();
            }
            EXPECT_FALSE(worked);
            // Exactly one: none would leave the user without a word, and two would mean that
            // client and store both reported it.
            ASSERT_EQ(h.ui.errors.size(), 1);
            EXPECT_TRUE(h.ui.errors[0].contains(QString::fromUtf8(shown))) << h.ui.errors[0].toStdString();
            // A "<" or a "{" would mean that raw HTML or JSON from the answer had reached the
            // dialog in place of words.
            EXPECT_FALSE(h.ui.errors[0].contains(QLatin1Char('<')) || h.ui.errors[0].contains(QLatin1Char('{'))) << h.ui.errors[0].toStdString();
            // A write whose answer was lost may already have taken effect, so sending it again
            // could apply it twice. The backend's record of repeated changes must stay empty.
            const QStringList repeated = h.backend.repeatedChanges();
            EXPECT_TRUE(repeated.isEmpty()) << repeated.join(", ").toStdString();
        }
    }
}

TEST_F(RemoteStoreTest, IdsAndCodesAreCheckedAndEncodedBeforeAnythingIsSent)
{
    // In a path these characters would change the address: a slash adds a segment, ".." climbs one
    // level up, and "?" starts a query. Such ids are refused, not encoded.
    EXPECT_THROW(awaitTask(store->loadRuntime(&h.context, "a/b")), StoreError);
    EXPECT_THROW(awaitTask(store->deletePipeline(&h.context, "../x")), StoreError);
    EXPECT_THROW(awaitTask(store->updatePipeline(&h.context, namedPipeline("a?b", "A"))), StoreError);
    EXPECT_THROW(awaitTask(store->loadSharedPipeline(&h.context, "a/b")), StoreError);
    EXPECT_THROW(awaitTask(store->loadSharedPipeline(&h.context, "..")), StoreError);
    // The refusals come before any request, not from the backend's answers.
    EXPECT_TRUE(h.backend.log().isEmpty());

    // Demo codes are Base64 followed by ":1".
    EXPECT_THROW(awaitTask(store->loadSharedPipeline(&h.context, "YWJjZGVm:1")), StoreError);
    // This code passes the check and is sent. The exception comes from the backend, which knows no
    // such code.
    ASSERT_EQ(h.backend.log().size(), 1);
    // The colon is allowed but travels as %3A, its percent-encoded form, so the whole code stays
    // one path segment.
    EXPECT_EQ(h.backend.log()[0].path, "/v1/pipelines/share/YWJjZGVm%3A1");
}

} // namespace
} // namespace qv
