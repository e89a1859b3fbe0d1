// The local store over in-memory preferences.
#include "services/local_pipeline_store.h"

#include "core/model/json_read_error.h"
#include "core/model/stage.h"
#include "platform/channel/platform_exception.h"
#include "platform/clients/preferences_client.h"
#include "service_harness.h"
#include "support/await_task.h"
#include "support/fake_platform.h"

#include <QCborArray>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::awaitTask;
using test::namedPipeline;

// Joins id and name, as in "aaaaaa=A", so that one comparison checks the ids, the names and their
// order.
QStringList namesOf(const QList<Pipeline> &list)
{
    QStringList names;
    for (const Pipeline &p : list)
        names.append(p.id + QLatin1Char('=') + p.name);
    return names;
}

// The client reaches the fake through its messenger, so platform.preferences is what the host
// holds, and a test can read or change it behind the client's back. The order of the members
// matters: each is built from the one before it.
class LocalStoreTest : public testing::Test {
protected:
    test::FakePlatform platform;
    std::shared_ptr<PreferencesClient> preferences = std::make_shared<PreferencesClient>(platform.messenger());
    std::shared_ptr<LocalPipelineStore> store = LocalPipelineStore::create(preferences);

    // Reads the id list from the host, past the client and the store. A missing list also comes
    // out empty here, so a test that needs to know the list exists has to check the key as well.
    QStringList storedIds() const
    {
        QStringList ids;
        for (const QCborValue &v : platform.preferences.value(QStringLiteral("ids")).toArray())
            ids.append(v.toString());
        return ids;
    }
};

TEST_F(LocalStoreTest, AFreshMachineHasNoPipelinesAndAnEmptyIdList)
{
    EXPECT_FALSE(store->isLoaded());
    EXPECT_TRUE(awaitTask(store->listPipelines(nullptr)).isEmpty());
    EXPECT_TRUE(store->isLoaded());
    // Listing on an empty host also writes: the empty id list is stored by the first read.
    ASSERT_TRUE(platform.preferences.contains(QStringLiteral("ids")));
    EXPECT_TRUE(platform.preferences.value(QStringLiteral("ids")).isArray());
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(LocalStoreTest, CreatesListsUpdatesAndDeletesInCreationOrder)
{
    EXPECT_EQ(awaitTask(store->createPipeline(nullptr, namedPipeline("aaaaaa", "A"))), "aaaaaa");
    EXPECT_EQ(awaitTask(store->createPipeline(nullptr, namedPipeline("bbbbbb", "B"))), "bbbbbb");
    // Stored only so that the delete further down has a run record to take away along with the
    // pipeline.
    awaitTask(store->saveRuntime(nullptr, "aaaaaa", defaultRuntimeRecord()));
    EXPECT_EQ(storedIds(), (QStringList{"aaaaaa", "bbbbbb"}));
    // The stored document never carries id or uid; reading sets both to the key.
    const QString stored = platform.preferences.value(QStringLiteral("aaaaaa")).toString();
    EXPECT_FALSE(stored.contains(QStringLiteral("\"id\"")));
    const QList<Pipeline> listed = awaitTask(store->listPipelines(nullptr));
    EXPECT_EQ(namesOf(listed), (QStringList{"aaaaaa=A", "bbbbbb=B"}));
    EXPECT_EQ(listed[0].uid, "aaaaaa");

    // An update keeps the pipeline's place in the list and does not add its id a second time.
    EXPECT_TRUE(awaitTask(store->updatePipeline(nullptr, namedPipeline("bbbbbb", "B2"))));
    EXPECT_TRUE(awaitTask(store->deletePipeline(nullptr, "aaaaaa")));
    EXPECT_EQ(namesOf(awaitTask(store->listPipelines(nullptr))), QStringList{"bbbbbb=B2"});
    EXPECT_FALSE(platform.preferences.contains(QStringLiteral("aaaaaa")));
    EXPECT_FALSE(platform.preferences.contains(QStringLiteral("runtime-aaaaaa")));
    EXPECT_EQ(storedIds(), QStringList{"bbbbbb"});
}

TEST_F(LocalStoreTest, AMissingRunRecordIsStoredAsTheDefaultAndThenRead)
{
    // No pipeline with this id was created: a run record is found by its id alone, and reading a
    // missing one stores the default under "runtime-" plus the id.
    const RuntimeRecord first = awaitTask(store->loadRuntime(nullptr, "aaaaaa"));
    EXPECT_EQ(first.loadConfig, LoadConfig{});
    EXPECT_EQ(first.loadConfig.rowCount, 100);
    EXPECT_TRUE(first.mapColumnConfig.empty());
    ASSERT_TRUE(platform.preferences.contains(QStringLiteral("runtime-aaaaaa")));

    RuntimeRecord changed = first;
    changed.limit = 7;
    awaitTask(store->saveRuntime(nullptr, "aaaaaa", changed));
    EXPECT_EQ(awaitTask(store->loadRuntime(nullptr, "aaaaaa")).limit, 7);
}

TEST_F(LocalStoreTest, UnreadableOrMissingEntriesAreLeftOutAndKept)
{
    awaitTask(store->createPipeline(nullptr, namedPipeline("aaaaaa", "A")));
    awaitTask(store->createPipeline(nullptr, namedPipeline("bbbbbb", "B")));
    awaitTask(store->createPipeline(nullptr, namedPipeline("cccccc", "C")));
    awaitTask(store->createPipeline(nullptr, namedPipeline("dddddd", "D")));
    // The entries are spoiled directly on the host, after their ids were listed: one is not JSON,
    // one is JSON without the keys a pipeline needs, and one is gone while its id stays in the
    // list.
    platform.preferences.insert(QStringLiteral("aaaaaa"), QStringLiteral("{not json"));
    platform.preferences.insert(QStringLiteral("bbbbbb"), QStringLiteral(R"({"name": "no other keys"})"));
    platform.preferences.remove(QStringLiteral("cccccc"));
    // Created properly first so that its id is in the list, then overwritten with a document one
    // stage over the limit.
    awaitTask(store->createPipeline(nullptr, namedPipeline("eeeeee", "E")));
    platform.preferences.insert(QStringLiteral("eeeeee"),
                                QString::fromStdString(test::tooLongPipelineJson("E").dump()));

    // A new store reads what the host holds.
    auto fresh = LocalPipelineStore::create(std::make_shared<PreferencesClient>(platform.messenger()));
    // What is left out is reported on standard output, so the capture has to surround the listing.
    testing::internal::CaptureStdout();
    const QList<Pipeline> listed = awaitTask(fresh->listPipelines(nullptr));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(namesOf(listed), QStringList{"dddddd=D"});
    EXPECT_NE(printed.find("aaaaaa"), std::string::npos);
    EXPECT_NE(printed.find("bbbbbb"), std::string::npos);
    EXPECT_EQ(printed.find("cccccc"), std::string::npos); // a missing entry is skipped silently
    EXPECT_NE(printed.find("\"eeeeee\" cannot be read and is left out: \"stages\": the pipeline has more than 10,000 "
                           "stages (10,001), so it cannot be opened"),
              std::string::npos)
        << printed;
    // Reading neither repairs nor deletes what it cannot read, and the id list keeps all five ids,
    // so a damaged entry stays on the host and is not lost by being listed.
    EXPECT_EQ(platform.preferences.value(QStringLiteral("aaaaaa")).toString(), "{not json");
    EXPECT_EQ(storedIds(), (QStringList{"aaaaaa", "bbbbbb", "cccccc", "dddddd", "eeeeee"}));
}

TEST_F(LocalStoreTest, AWriteTheHostCannotPersistFailsTheOperation)
{
    // Loads the store while writes still work, so the failure below belongs to the create and not
    // to storing the first empty id list.
    awaitTask(store->listPipelines(nullptr));
    // Refuses a method for every key, while failingKeys, used in the next test, refuses particular
    // keys.
    platform.failing.insert(QStringLiteral("preferences/setString"));
    EXPECT_THROW(awaitTask(store->createPipeline(nullptr, namedPipeline("aaaaaa", "A"))), PlatformException);
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_THROW(awaitTask(store->saveRuntime(nullptr, "aaaaaa", defaultRuntimeRecord())), PlatformException);

    // Replaces the whole set, so string writes work again and only removal fails. Nothing is
    // stored under this id by now, yet the delete still asks for the removal and reports its
    // failure.
    platform.failing = {QStringLiteral("preferences/remove")};
    EXPECT_THROW(awaitTask(store->deletePipeline(nullptr, "aaaaaa")), PlatformException);
}

// A full disk refuses an edit and a delete; once there is room, another edit must not store what
// was refused: memory stays as the file is.
TEST_F(LocalStoreTest, ARefusedWriteChangesNeitherTheFileNorWhatIsListed)
{
    awaitTask(store->createPipeline(nullptr, namedPipeline("aaaaaa", "A")));
    awaitTask(store->createPipeline(nullptr, namedPipeline("bbbbbb", "B")));
    // Kept to compare with the entry at the end, after a later write has succeeded.
    const QCborValue storedA = platform.preferences.value(QStringLiteral("aaaaaa"));

    // Refuses both writing and removing this one key, so the edit and the delete fail while the
    // other entries stay usable.
    platform.failingKeys = {QStringLiteral("aaaaaa")};
    EXPECT_THROW(awaitTask(store->updatePipeline(nullptr, namedPipeline("aaaaaa", "A without a column"))),
                 PlatformException);
    EXPECT_THROW(awaitTask(store->deletePipeline(nullptr, "aaaaaa")), PlatformException);
    EXPECT_EQ(namesOf(awaitTask(store->listPipelines(nullptr))), (QStringList{"aaaaaa=A", "bbbbbb=B"}));
    // A create has two entries to write, the document and the id list. With the list refused, the
    // document must not stay behind, since no listing would ever show it.
    platform.failingKeys = {QStringLiteral("ids")};
    EXPECT_THROW(awaitTask(store->createPipeline(nullptr, namedPipeline("cccccc", "C"))), PlatformException);
    // Asks the client and not the host: its own copy of the list must not hold the refused id
    // either, or the next create would store it.
    EXPECT_EQ(preferences->getStringList(QStringLiteral("ids")), (QStringList{"aaaaaa", "bbbbbb"}));
    EXPECT_FALSE(platform.preferences.contains(QStringLiteral("cccccc"))) << "nothing unlisted is left behind";

    platform.failingKeys.clear();
    awaitTask(store->createPipeline(nullptr, namedPipeline("dddddd", "D")));
    // The later create must not carry the refused edit of "aaaaaa" along with it.
    EXPECT_EQ(platform.preferences.value(QStringLiteral("aaaaaa")), storedA);
    EXPECT_EQ(storedIds(), (QStringList{"aaaaaa", "bbbbbb", "dddddd"}));
    EXPECT_EQ(namesOf(awaitTask(store->listPipelines(nullptr))), (QStringList{"aaaaaa=A", "bbbbbb=B", "dddddd=D"}));
}

TEST_F(LocalStoreTest, RefusesBadIdsAndPipelinesWithoutAStoredFormBeforeWriting)
{
    EXPECT_THROW(awaitTask(store->createPipeline(nullptr, namedPipeline("a/b", "A"))), StoreError);
    EXPECT_THROW(awaitTask(store->loadRuntime(nullptr, "")), StoreError);
    Pipeline broken = namedPipeline("aaaaaa", "A");
    // A stage without a configuration has no JSON form, so turning the pipeline into text fails
    // before the first write.
    broken.stages.append(Stage{}); // no configuration
    EXPECT_THROW(awaitTask(store->createPipeline(nullptr, broken)), JsonWriteError);
    EXPECT_FALSE(platform.preferences.contains(QStringLiteral("aaaaaa")));
    // The filter matches part of a name, so it covers each call that begins with
    // "preferences/set"; not even an empty id list was written.
    EXPECT_TRUE(platform.calls.filter(QStringLiteral("preferences/set")).isEmpty());
}

TEST_F(LocalStoreTest, StoresOnTheSamePreferencesSeeEachOthersWrites)
{
    awaitTask(store->createPipeline(nullptr, namedPipeline("aaaaaa", "A")));
    // After a logout the session makes a new local store on the same preferences.
    auto later = LocalPipelineStore::create(preferences);
    EXPECT_EQ(namesOf(awaitTask(later->listPipelines(nullptr))), QStringList{"aaaaaa=A"});
    awaitTask(later->createPipeline(nullptr, namedPipeline("bbbbbb", "B")));
    // The first store had already worked with its list before the second one wrote, so a store
    // must not rely on a private copy of the list.
    EXPECT_EQ(namesOf(awaitTask(store->listPipelines(nullptr))), (QStringList{"aaaaaa=A", "bbbbbb=B"}));
    EXPECT_EQ(storedIds(), (QStringList{"aaaaaa", "bbbbbb"}));
}

TEST_F(LocalStoreTest, SharingAnswersDefaultsAndStoresNothing)
{
    // The local store has no backend to share through. It answers with an empty code, default
    // settings and an empty pipeline, and does not fail.
    EXPECT_EQ(awaitTask(store->createShareCode(nullptr, "aaaaaa")), "");
    const ShareSettings settings = awaitTask(store->loadShareSettings(nullptr, "aaaaaa"));
    // The remote store's default for missing settings is 100 rows, so the two must not be merged
    // into one constant.
    EXPECT_EQ(settings.rowCount, 10);
    EXPECT_FALSE(settings.enable);
    EXPECT_TRUE(settings.canClone);
    EXPECT_EQ(settings.inputType, ShareInputType::file);
    const SharedPipeline shared = awaitTask(store->loadSharedPipeline(nullptr, "abcde"));
    EXPECT_EQ(shared.detail, Pipeline{});
    EXPECT_EQ(shared.share, settings);
    // False tells the caller that the settings were not taken; no exception is thrown.
    EXPECT_FALSE(awaitTask(store->saveShareSettings(nullptr, "aaaaaa", settings)));
    EXPECT_FALSE(awaitTask(store->redeemShareCode(nullptr, "abcde")));
    EXPECT_TRUE(platform.calls.filter(QStringLiteral("preferences/set")).isEmpty());
}

} // namespace
} // namespace qv
