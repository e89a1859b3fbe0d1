// The home page and its editor on the backend's pipelines, through the real REST client, login
// page and error dialog, while the backend fails or asks for a new login.
#include "app/editor/input_panel.h"
#include "app/editor/pipeline_editor.h"
#include "app/home_page.h"
#include "app/pipeline_master_detail.h"
#include "core/model/pipeline.h"
#include "services/ui/screen_fixture.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <cstring>
#include <memory>
#include <vector>

namespace qv::test {
namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Secret123");

class RemoteEditsTest : public ScreenFixture {
protected:
    RemoteEditsTest() { requestTimeout = std::chrono::milliseconds(1500); }

    void SetUp() override
    {
        ScreenFixture::SetUp();
        nav->resize(1280, 800);
        backend.requireToken = true;
        backend.validTokens = {QStringLiteral("tok-1")};
        identity.addAccount(kEmail, kPassword, true);
        identity.onSessionIssued = [this](const QString &token, const QString &) { backend.validTokens.insert(token); };
        for (const auto &[id, name] : {std::pair{"p1", "Orders"}, std::pair{"p2", "Sales"}}) {
            Pipeline p;
            p.name = QString::fromLatin1(name);
            p.input.columns = {ColumnDefinition(QStringLiteral("title"), ColumnType::text, QStringLiteral("title"))};
            backend.addPipeline(QString::fromLatin1(id), pipelineToJson(p));
        }
        awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
        settle();
        HomePage::Args args;
        args.session = session;
        home = new HomePage(args);
        nav->push(home, RouteSpec{});
        ASSERT_TRUE(waitUntil([&] { return !home->isLoading() && home->masterDetail(); }));
        settle();
    }

    PipelineEditor *editor() const { return home && home->masterDetail() ? home->masterDetail()->editor() : nullptr; }

    // The names of the input columns of the backend's copy of `id`.
    QStringList storedColumns(const QString &id) const
    {
        QStringList names;
        if (const FakeBackend::StoredPipeline *p = backend.pipeline(id))
            for (const auto &c : p->data["input"]["columns"])
                names << QString::fromStdString(c["name"].get<std::string>());
        return names;
    }

    static QStringList columnNames(const Pipeline &p)
    {
        QStringList names;
        for (const ColumnDefinition &c : p.input.columns)
            names << c.name;
        return names;
    }

    // Opens the column dialog from the editor's add menu and types the name.
    void startColumn(const QString &name)
    {
        for (const AddAction &a : editor()->scaffold()->fields().addActions)
            if (a.label == QStringLiteral("Add column"))
                a.action(editor()->scaffold());
        settle();
        ASSERT_TRUE(find<OutlinedField>(QStringLiteral("column_name"), top()));
        type(find<OutlinedField>(QStringLiteral("column_name"), top())->lineEdit(), name);
        settle();
    }

    QAbstractButton *visibleIn(QWidget *in, const QString &name) const
    {
        for (QAbstractButton *b : in->findChildren<QAbstractButton *>(name))
            if (b->isVisibleTo(in))
                return b;
        return nullptr;
    }

    QPointer<HomePage> home;
};

// The token has expired when a column is added to the second pipeline: after the login the write
// repeats first, the list reloads after it, and the editor, the selection and the store agree.
TEST_F(RemoteEditsTest, AfterTheLoginTheRepeatedWriteLandsBeforeTheListReloads)
{
    home->masterDetail()->select(1);
    settle();
    ASSERT_EQ(editor()->pipeline()->id, QStringLiteral("p2"));
    backend.validTokens.clear();
    backend.clearLog();

    startColumn(QStringLiteral("track_artist"));
    find(QStringLiteral("saveButton"), top())->click();
    ASSERT_TRUE(waitUntil([&] { return find<OutlinedField>(QStringLiteral("login_username")) != nullptr; }));
    type(find<OutlinedField>(QStringLiteral("login_username"))->lineEdit(), kEmail);
    type(find<OutlinedField>(QStringLiteral("login_password"))->lineEdit(), kPassword);
    find(QStringLiteral("login_submit"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return find<OutlinedField>(QStringLiteral("login_username")) == nullptr && !home->isLoading()
            && backend.requests("GET", QStringLiteral("/v1/pipelines")).size() == 1;
    }));
    settle();

    // The write, refused and then repeated; the one list read comes after the repeat's answer.
    QStringList order;
    for (const LoggedRequest &r : backend.log())
        if (r.path.startsWith(QStringLiteral("/v1/pipelines")))
            order << QString::fromLatin1(r.method) + u' ' + r.path + u' ' + QString::number(r.status);
    EXPECT_EQ(order, (QStringList{"POST /v1/pipelines/p2 401", "POST /v1/pipelines/p2 200", "GET /v1/pipelines 200"}));
    EXPECT_EQ(storedColumns(QStringLiteral("p2")), (QStringList{"title", "track_artist"}));
    ASSERT_TRUE(editor());
    EXPECT_EQ(home->masterDetail()->selectedIndex(), 1);
    EXPECT_EQ(editor()->pipeline()->id, QStringLiteral("p2"));
    EXPECT_EQ(columnNames(*editor()->pipeline()), (QStringList{"title", "track_artist"}));
    EXPECT_EQ(errorShown(), QString());

    // The next edit stores on top of what is stored.
    startColumn(QStringLiteral("year"));
    find(QStringLiteral("saveButton"), top())->click();
    ASSERT_TRUE(waitUntil([&] { return storedColumns(QStringLiteral("p2")).size() == 3; }));
    EXPECT_EQ(storedColumns(QStringLiteral("p2")), (QStringList{"title", "track_artist", "year"}));
}

// The window goes (its editor and the column dialog with it) while a column's save is under way: the
// answer that comes after touches nothing of them.
TEST_F(RemoteEditsTest, ASaveAnsweredAfterTheWindowWentTouchesNothingOfIt)
{
    ScriptedAnswer late;
    late.delayMs = 200;
    backend.script("POST", QStringLiteral("/v1/pipelines/p1"), late);
    startColumn(QStringLiteral("late"));
    find(QStringLiteral("saveButton"), top())->click();
    ASSERT_TRUE(waitUntil([&] { return !backend.requests("POST", QStringLiteral("/v1/pipelines/p1")).isEmpty(); }));
    nav.reset();
    settle();
    // The freed memory is used again before the answer, so that a read of it cannot pass unseen.
    std::vector<std::unique_ptr<char[]>> reuse;
    for (int i = 0; i < 4000; ++i) {
        reuse.emplace_back(new char[64 + i % 512]);
        std::memset(reuse.back().get(), 0x5a, 64 + i % 512);
    }
    ASSERT_TRUE(waitUntil([&] { return backend.log().last().status == 200; }));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(storedColumns(QStringLiteral("p1")), (QStringList{"title", "late"}));
}

// However the backend fails a save, the column dialog stays open with what was typed, one dialog
// says why, and nothing of the column is kept in the editor or the store.
TEST_F(RemoteEditsTest, AFailedSaveKeepsTheColumnDialogOpenWithItsEdits)
{
    for (const FailureMode mode :
         {FailureMode::errorStatus, FailureMode::html, FailureMode::silent, FailureMode::stopped}) {
        SCOPED_TRACE(int(mode));
        backend.clearScripts();
        backend.failRoute("POST", QStringLiteral("/v1/pipelines/p1"), mode);
        startColumn(QStringLiteral("track_artist"));
        QWidget *dialog = top();
        find(QStringLiteral("saveButton"), dialog)->click();
        ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }, 10000));
        EXPECT_FALSE(errorShown().contains(QStringLiteral("write-failed")));
        closeError();
        EXPECT_EQ(errorShown(), QString()); // one dialog
        // The dialog is still there, with the name, and Save may be tried again.
        ASSERT_EQ(top(), dialog);
        EXPECT_EQ(find<OutlinedField>(QStringLiteral("column_name"), dialog)->text(), QStringLiteral("track_artist"));
        EXPECT_TRUE(find(QStringLiteral("saveButton"), dialog)->isEnabled());
        EXPECT_EQ(columnNames(*editor()->pipeline()), QStringList{"title"});
        find(QStringLiteral("cancelButton"), dialog)->click();
        settle();
        EXPECT_EQ(storedColumns(QStringLiteral("p1")), QStringList{"title"});
    }
}

// A delete the backend fails changes nothing: one dialog (no reload that fails a second time), and
// the list stays with its app bar.
TEST_F(RemoteEditsTest, AFailedDeleteShowsOneDialogAndKeepsTheList)
{
    for (const FailureMode mode : {FailureMode::errorStatus, FailureMode::html, FailureMode::silent}) {
        SCOPED_TRACE(int(mode));
        backend.fail(mode);
        QAbstractButton *remove = visibleIn(home->masterDetail(), QStringLiteral("delete_button"));
        ASSERT_TRUE(remove);
        remove->click();
        ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }, 10000));
        closeError();
        waitUntil([&] { return !errorShown().isEmpty(); }, 2500);
        EXPECT_EQ(errorShown(), QString()); // no second dialog
        EXPECT_FALSE(home->hasFailed());
        EXPECT_EQ(home->loadedPipelines().size(), 2);
        EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("settings_button"), home)->isVisibleTo(home));
        backend.fail(FailureMode::none);
        if (!errorShown().isEmpty())
            closeError();
    }
    EXPECT_EQ(backend.pipelines.size(), 2u);
}

// A list that cannot be loaded leaves the app bar, its Settings and a way on.
TEST_F(RemoteEditsTest, AFailedListKeepsTheAppBarAndAWayOn)
{
    backend.fail(FailureMode::errorStatus);
    home->refreshHome();
    ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }));
    closeError();
    ASSERT_TRUE(waitUntil([&] { return home->hasFailed(); }));
    settle();
    EXPECT_EQ(errorShown(), QString());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("home_error"), home)->isVisibleTo(home));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("settings_button"), home)->isVisibleTo(home));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("home_retry"), home)->isVisibleTo(home));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("home_log_out"), home)->isVisibleTo(home));
}

} // namespace
} // namespace qv::test
