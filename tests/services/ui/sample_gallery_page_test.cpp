// The sample gallery (its cards, opening a demo logged out or in, saving a sample file) and the
// beginner tutorial page.
#include "platform/channel/detached_task.h"
#include "screen_fixture.h"
#include "services/built_in_demos.h"
#include "services/remote_pipeline_store.h"
#include "services/ui/beginner_tutorial_page.h"
#include "services/ui/sample_gallery_page.h"
#include "services/ui/shared_pipeline_page.h"
#include "ui/common/navigation/dialogs.h"

#include "support/print_qstring.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThreadPool>

#include <future>

namespace qv {
namespace {

using test::awaitTask;

// The tests put the gallery on the fixture's navigator and then click a card, call openDemo or
// save a sample file. A demo opens as a shared page above the gallery, which sharedPage waits for;
// a save takes its folder from the scripted file chooser and ends in a written file, a question or
// an error dialog. The platform's reachability and the session's token decide where a demo comes
// from and which session serves it, so tests that depend on them set them before the demo is
// opened.
class GalleryTest : public test::ScreenFixture {
protected:
    SampleGalleryPage *openGallery()
    {
        gallery = new SampleGalleryPage(
            false, session, [this] { ++cloned; }, links);
        nav->push(gallery, RouteSpec{});
        settle();
        return gallery;
    }

    // The shared page a demo opened, once it has loaded.
    SharedPipelinePage *sharedPage()
    {
        SharedPipelinePage *page = nullptr;
        // The page is looked up again on each poll, since it may not exist at first. The result of
        // the wait is not returned: after a timeout the caller gets null, or a page that is still
        // loading.
        test::waitUntil([&] {
            page = nav->findChild<SharedPipelinePage *>();
            return page && !page->isLoading();
        });
        settle();
        return page;
    }

    // A file that can't be opened reads as "<missing>", so a test can compare an absent file with
    // its expected content in the same way as a present one, and an empty file stays distinct.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QPointer<SampleGalleryPage> gallery;
    // Counts the calls of the callback given to the gallery, which is how a test learns that a
    // clone has finished.
    int cloned = 0;
};

TEST_F(GalleryTest, ListsTheDemosInOrderAndOnlyTheSpotifyOnesHaveSampleFiles)
{
    openGallery();
    for (int i = 0; i < 4; ++i) {
        auto *card = gallery->findChild<QWidget *>(QStringLiteral("demo_card_%1").arg(i));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("demo_title_%1").arg(i))->text(),
                  builtInDemos()[std::size_t(i)].title);
        QStringList buttons;
        for (QAbstractButton *b : card->findChildren<QAbstractButton *>())
            buttons << b->text();
        // The cards 0 to 2 have the two file buttons in this order; card 3 must have no button at
        // all.
        EXPECT_EQ(buttons, i < 3 ? (QStringList{"tracks.csv", "tracks.xlsx"}) : QStringList{}) << i;
    }
    // A file button asks for a folder and opens no demo.
    auto *button = gallery->findChild<QAbstractButton *>(QStringLiteral("sample_file_1_tracks.xlsx"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return files->directoryRequests == 1; }));
    // The button lies inside a card that opens its demo on a click. Settling gives a page opened
    // by mistake the time to appear before the check that there is none.
    settle();
    EXPECT_EQ(nav->findChild<SharedPipelinePage *>(), nullptr);
}

TEST_F(GalleryTest, LoggedOutAndOfflineADemoShowsItsEmbeddedPipelineAndClonesIntoTheLocalPipelines)
{
    platform.internetReachable = false;
    // Kept to show later that cloning from the demo did not exchange the store of the session the
    // home page uses.
    const std::shared_ptr<PipelineStore> homeStore = session->store;
    openGallery();
    QTest::mouseClick(gallery->findChild<QWidget *>(QStringLiteral("demo_card_0")), Qt::LeftButton);
    SharedPipelinePage *page = sharedPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(nav->topRoute()->name(), QStringLiteral("/share"));
    EXPECT_EQ(page->shared()->detail.name, QStringLiteral("[ETL] Spotify Tracks Demo 1"));
    // With no connection the embedded pipeline is shown at once, without even a failed request to
    // the backend.
    EXPECT_TRUE(backend.log().isEmpty());

    page->findChild<QAbstractButton *>(QStringLiteral("clone_share_pipeline"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return cloned == 1; }));
    // A second store is created over the same preferences, so the clone is read from what was
    // saved there and not from the memory of the store that wrote it.
    const QList<Pipeline> local = awaitTask(LocalPipelineStore::create(preferences)->listPipelines(nullptr));
    ASSERT_EQ(local.size(), 1);
    EXPECT_EQ(local[0].name, QStringLiteral("[ETL] Spotify Tracks Demo 1"));
    EXPECT_EQ(local[0].id.size(), 6);
    // The home page's session was left as it was.
    EXPECT_EQ(session->store, homeStore);
    EXPECT_FALSE(session->isLoggedIn);

    // The page goes back to the gallery.
    page->findChild<QAbstractButton *>(QStringLiteral("backButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return top() == gallery; }));
}

TEST_F(GalleryTest, EnterOnAFocusedCardOpensItsDemo)
{
    platform.internetReachable = false;
    openGallery();
    auto *card = gallery->findChild<QWidget *>(QStringLiteral("demo_card_3"));
    card->setFocus();
    // The key is sent to the card itself, so a card can be opened without a mouse. Being offline
    // keeps the demo's content to the embedded document.
    QTest::keyClick(card, Qt::Key_Return);
    SharedPipelinePage *page = sharedPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shared()->detail.name, QStringLiteral("[ETL] Generic Sort-Group-Top10"));
}

TEST_F(GalleryTest, LoggedOutTheDemoLoadsFromTheBackendOnACopyOfTheSession)
{
    openGallery();
    const DemoPipeline &demo = builtInDemos()[1];
    // openDemo is called directly, without a click, because the session it returns is what the
    // next checks compare.
    const std::shared_ptr<AppSession> used = gallery->openDemo(gallery, demo);
    ASSERT_NE(used, session);
    // The copy reads from the remote store while the original session keeps its local one, so
    // opening a demo does not move a logged-out user's own pipelines to another store.
    EXPECT_NE(std::dynamic_pointer_cast<RemotePipelineStore>(used->store), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<LocalPipelineStore>(session->store), nullptr);
    // The login rule serves the copy while its page lives.
    EXPECT_EQ(api->session(), used);
    SharedPipelinePage *page = sharedPage();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(backend.log().isEmpty());
    EXPECT_TRUE(backend.log().first().path.startsWith(QStringLiteral("/v1/pipelines/share/")));
    // The backend does not know the demo here: its embedded document is shown.
    EXPECT_EQ(page->shared()->detail.name, QStringLiteral("[ETL] Spotify Tracks Demo 2"));
}

TEST_F(GalleryTest, LoggedInTheDemoUsesTheUsersSessionAndStoreUnchanged)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
    // The store is noted after the token is set, so the comparison below covers only what openDemo
    // does.
    const std::shared_ptr<PipelineStore> store = session->store;
    openGallery();
    const std::shared_ptr<AppSession> used = gallery->openDemo(gallery, builtInDemos()[2]);
    EXPECT_EQ(used, session);
    EXPECT_EQ(session->store, store);
    EXPECT_TRUE(session->isLoggedIn);
    ASSERT_NE(sharedPage(), nullptr);
}

TEST_F(GalleryTest, SavingASampleFileAsksBeforeReplacingAndShowsAFailureByName)
{
    const QByteArray asset = *applicationAsset(QStringLiteral("tracks.csv"));
    // Guards the comparisons below: with an empty asset, an empty file would pass for a saved one.
    ASSERT_GT(asset.size(), 1000);
    // `none` means that no question is expected, so the loop goes straight on to wait for the end
    // of the save.
    enum class Answer { none, cancel, replace };
    const struct {
        const char *name;
        bool chosen;
        bool existing;
        Answer answer;
        QByteArray expected; // the file's content afterwards ("<missing>": none)
        bool error;
    } cases[] = {
        {"cancelled chooser", false, false, Answer::none, "<missing>", false},
        {"new file", true, false, Answer::none, asset, false},
        {"existing, kept", true, true, Answer::cancel, "older", false},
        {"existing, replaced", true, true, Answer::replace, asset, false},
    };
    openGallery();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so a file saved by one case can't raise the replace
        // question in the next.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("tracks.csv"));
        if (c.existing) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("older");
        }
        // The fake chooser hands out this one answer; an empty optional stands for a chooser the
        // user cancelled.
        files->directories = {c.chosen ? std::optional<QString>(dir.path()) : std::nullopt};
        bool done = false;
        // The lambda takes its values as parameters because a coroutine copies those into its
        // frame. Captures would stay in the temporary lambda object, which is gone by the time the
        // coroutine resumes after a suspension.
        runDetached([](SampleGalleryPage *g, bool *finished) -> QCoro::Task<void> {
            co_await g->saveSampleFile(QStringLiteral("tracks.csv"));
            *finished = true;
        }(gallery, &done));
        if (c.answer != Answer::none) {
            ASSERT_TRUE(test::waitUntil([&] { return top()->findChild<QWidget *>("replaceQuestion") != nullptr; }));
            top()->findChild<QAbstractButton *>(c.answer == Answer::replace ? "saveButton" : "cancelButton")->click();
        }
        // One question: a second one would hold the save until answered.
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
        EXPECT_EQ(top(), gallery.data());
        EXPECT_EQ(read(target), c.expected);
        EXPECT_TRUE(errorShown().isEmpty());
        // No temporary file is left beside it.
        EXPECT_LE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A folder that cannot be written names the file and says why.
    files->directories = {QStringLiteral("/nonexistent/folder")};
    // No flag is needed here: the error dialog itself shows that the save has come to its failure.
    runDetached(gallery->saveSampleFile(QStringLiteral("tracks.xlsx")));
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_TRUE(errorShown().startsWith(QStringLiteral("\"/nonexistent/folder/tracks.xlsx\" could not be saved: ")))
        << errorShown().toStdString();
    closeError();
}

// A folder on a full device, or on one with room for part of the file: the failure names the
// full disk, and no file is left there.
TEST_F(GalleryTest, SavingASampleFileIntoAFullDiskSaysSoAndLeavesNoFile)
{
    const test::SmallDisk disk(64);
    if (disk.path().isEmpty())
        GTEST_SKIP() << "no small file system can be mounted here";
    openGallery();
    // With no room the write fails from the start; with 8192 it can begin and then fails partway,
    // which leaves something to be cleaned up.
    for (const qint64 room : {0, 8192}) {
        SCOPED_TRACE(room);
        disk.fill(room);
        files->directories = {disk.path()};
        runDetached(gallery->saveSampleFile(QStringLiteral("tracks.csv")));
        ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
        EXPECT_EQ(errorShown(), QStringLiteral("\"%1/tracks.csv\" could not be saved: The disk is full.").arg(disk.path()));
        // The filler is the file that takes up the disk. It must be the only entry, hidden ones
        // included, so a partly written file has been removed under any name.
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
        closeError();
        // The space is given back so that the next pass can fill the disk to its own level.
        disk.unfill();
    }
}

// The bytes are written on a worker: while every thread of the pool is held, the save has handed
// the window back and written nothing; once they are let go, the file comes.
TEST_F(GalleryTest, SavingASampleFileWritesOffTheWindowsThread)
{
    openGallery();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("tracks.csv"));
    files->directories = {dir.path()};
    QThreadPool *pool = QThreadPool::globalInstance();
    std::promise<void> release;
    // A shared future can be copied into every job, and one set_value then releases all of them
    // together.
    const std::shared_future<void> released = release.get_future().share();
    // If the test leaves early, the guard still releases the jobs; otherwise the pool's threads
    // would wait for ever and hold up whatever uses the pool next.
    auto letGo = qScopeGuard([&] { release.set_value(); });
    // One waiting job for each thread the pool may run: with four threads, four jobs, and the
    // save's own write has to queue behind them.
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([released] { released.wait(); });
    bool done = false;
    runDetached([](SampleGalleryPage *g, bool *finished) -> QCoro::Task<void> {
        co_await g->saveSampleFile(QStringLiteral("tracks.csv"));
        *finished = true;
    }(gallery, &done));
    // Control is back here although the write can't have started, which shows that the save gave
    // up the window's thread instead of blocking it.
    EXPECT_FALSE(done);
    EXPECT_FALSE(QFile::exists(target));
    // The guard is dismissed before the release by hand, because a second set_value on the same
    // promise throws.
    letGo.dismiss();
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(read(target), *applicationAsset(QStringLiteral("tracks.csv")));
    EXPECT_TRUE(errorShown().isEmpty());
}

TEST_F(GalleryTest, TheTutorialShowsItsPicturesAndOpensLinksInTheBrowser)
{
    auto *page = new BeginnerTutorialPage(beginnerTutorialMarkdown(), links);
    nav->push(page, RouteSpec{});
    settle();
    QTextBrowser *view = page->view();
    const QString text = view->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Create Your First Quorvellan Pipeline")));
    for (const char *heading : {"Example Data", "Objective", "Step 5: Run the Pipeline", "What’s next?"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;
    EXPECT_FALSE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The pictures are asked for by the same kind of address the document uses, begin_1 to
    // begin_10. One that was not loaded gives a null image, and the number in the message tells
    // which.
    for (int i = 1; i <= 10; ++i) {
        const QVariant image = view->document()->resource(QTextDocument::ImageResource,
                                                          QUrl(QStringLiteral("resource:assets/begin_%1.png").arg(i)));
        EXPECT_FALSE(image.value<QImage>().isNull()) << i;
    }
    // The signal is emitted directly, so the test needs no position of a link in the laid-out
    // text; what is checked is the way from the click to the platform's launcher.
    emit view->anchorClicked(QUrl(QStringLiteral("https://quorvellan.example/")));
    ASSERT_TRUE(test::waitUntil([&] { return platform.launchedUrls.size() == 1; }));
    EXPECT_EQ(platform.launchedUrls[0], QUrl(QStringLiteral("https://quorvellan.example/")));
}

} // namespace
} // namespace qv
