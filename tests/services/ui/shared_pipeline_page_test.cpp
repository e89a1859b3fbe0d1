// The shared pipeline page: loading (newest wins, the embedded document offline), the layout rule,
// the run's login and HTTP-host questions, and cloning.
#include "core/model/webhook_config.h"
#include "screen_fixture.h"
#include "services/ui/login_page.h"
#include "services/ui/settings_page.h"
#include "services/ui/shared_pipeline_page.h"
#include "services/ui/verification_code_dialog.h"
#include "ui/common/kit/elided_label.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/snack_bar.h"

#include <QPushButton>

namespace qv {
namespace {

using test::awaitTask;
using test::FakeJson;
using test::ScriptedAnswer;

// The description carries markup on purpose: a label that interpreted it would show bold text
// instead of the tags.
Pipeline sharedPipeline(const QString &name)
{
    Pipeline p;
    p.name = name;
    p.description = QStringLiteral("<b>not bold</b>");
    return p;
}

// Wraps one column in an addColumn stage, the smallest pipeline step that can carry an image or
// webhook setting for the run tests.
Stage columnStage(ColumnDefinition column)
{
    Stage s;
    s.name = QStringLiteral("Add");
    s.type = StageType::addColumn;
    AddColumnConfig config;
    config.column = std::move(column);
    s.config = config;
    return s;
}

// Each test starts logged out, with one pipeline shared under code42. Tests that need a user set a
// session token before they open the page, so that its first load already sees the login.
class SharedPageTest : public test::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        backend.addPipeline(QStringLiteral("shrd01"),
                            pipelineToJson(sharedPipeline(QStringLiteral("From the backend"))),
                            QStringLiteral("code42"));
        // The session holds the backend's store even without a login, so the logged-out clone test
        // also proves that the page does not simply clone into whatever store is set.
        session->store = RemotePipelineStoreFor();
    }

    // Only declared here; the definition follows further down, after the include that it needs.
    std::shared_ptr<PipelineStore> RemotePipelineStoreFor();

    // Pushes a new page and returns when its load has ended, whether it worked or not. After a
    // failed load the caller therefore still has messages to close. Scripts, tokens and the
    // network state must be set before the call. A test that has to act during the load builds the
    // page itself.
    SharedPipelinePage *open(std::optional<QString> embedded = std::nullopt,
                             const QString &code = QStringLiteral("code42"))
    {
        SharedPipelinePage::Args args;
        args.session = session;
        args.shareCode = code;
        args.embeddedDocument = embedded;
        args.onCloned = [this] { ++cloned; };
        args.links = links;
        page = new SharedPipelinePage(args);
        nav->push(page, RouteSpec{});
        EXPECT_TRUE(test::waitUntil([&] { return !page->isLoading(); }));
        settle();
        return page;
    }

    // Gives an empty string both when the label is missing and when the page hides it.
    // isVisibleTo() asks about visibility relative to the page, so the answer does not depend on
    // the window being on screen. For a long name this is the cut text, not the full one.
    QString shownName() const
    {
        auto *label = page->findChild<QLabel *>(QStringLiteral("shared_pipeline_name"));
        return label && label->isVisibleTo(page) ? label->text() : QString();
    }

    // Uses a share code of its own, code43, so the default pipeline under code42 stays untouched.
    // Open the page with that code afterwards.
    void useStages(QList<Stage> stages)
    {
        Pipeline p = sharedPipeline(QStringLiteral("With columns"));
        p.stages = std::move(stages);
        backend.addPipeline(QStringLiteral("shrd02"), pipelineToJson(p), QStringLiteral("code43"));
    }

    // Becomes null when the page is deleted, so a test that pops pages can check it before use.
    QPointer<SharedPipelinePage> page;
    // Counts the page's onCloned calls, which is how the tests tell a finished clone from a
    // refused one.
    int cloned = 0;
};

} // namespace
} // namespace qv

#include "services/remote_pipeline_store.h"

namespace qv {
namespace {

std::shared_ptr<PipelineStore> SharedPageTest::RemotePipelineStoreFor()
{
    return RemotePipelineStore::create(api);
}

// Builds the document a page can carry with it. The pipeline sits under detail, while the
// backend's answer has it under data, and its name differs from the backend's so that a test can
// tell which source was shown.
QString embeddedDocument()
{
    Json doc = Json::object();
    doc["detail"] = pipelineToJson(sharedPipeline(QStringLiteral("Embedded demo")));
    ShareSettings s;
    s.enable = true;
    doc["share"] = shareSettingsToJson(s);
    doc["id"] = "demo01";
    return QString::fromStdString(doc.dump());
}

// The user has a token, yet the account cannot be fetched offline, so the page offers the login
// link. The empty log proves that no request was even tried.
TEST_F(SharedPageTest, OfflineADemoShowsItsEmbeddedPipelineAndTheLoginLink)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
    platform.internetReachable = false;
    open(embeddedDocument());
    EXPECT_EQ(shownName(), QStringLiteral("Embedded demo"));
    EXPECT_NE(page->findChild<QAbstractButton *>(QStringLiteral("shared_log_in")), nullptr);
    EXPECT_TRUE(backend.log().isEmpty());
}

TEST_F(SharedPageTest, OnlineTheBackendsPipelineAndTheAccountAreShownAsPlainText)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
    open(embeddedDocument());
    // With both sources at hand, the backend's pipeline wins over the embedded one.
    EXPECT_EQ(shownName(), QStringLiteral("From the backend"));
    auto *description = page->findChild<QLabel *>(QStringLiteral("shared_pipeline_description"));
    EXPECT_EQ(description->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("shared_account_email"))->text(), backend.accountEmail);
}

// The same 404 meets both loads. With an embedded document the page still shows a pipeline;
// without one it keeps a failure text and no name.
TEST_F(SharedPageTest, AFailedLoadFallsBackToTheEmbeddedDocumentOrShowsOnlyTheFailure)
{
    ScriptedAnswer missing;
    missing.status = 404;
    missing.body = "no such share";
    missing.times = -1;
    backend.script("GET", QStringLiteral("/v1/pipelines/share/code42"), missing);
    open(embeddedDocument());
    EXPECT_EQ(shownName(), QStringLiteral("Embedded demo"));
    while (!errorShown().isEmpty())
        closeError();
    // The first page has to go before the second is opened, so that only one is left to look at.
    nav->pop();
    open();
    while (!errorShown().isEmpty())
        closeError();
    EXPECT_FALSE(page->failure().isEmpty());
    EXPECT_EQ(shownName(), QString());
}

// A built-in demo that the backend does not hold: a logged-in user still sees the account, not the
// login link, on the embedded pipeline.
TEST_F(SharedPageTest, ALoggedInUserKeepsTheAccountOnTheEmbeddedFallback)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
    // No pipeline is shared under this code, so the backend refuses it without a script.
    open(embeddedDocument(), QStringLiteral("notheld"));
    while (!errorShown().isEmpty())
        closeError();
    EXPECT_EQ(shownName(), QStringLiteral("Embedded demo"));
    auto *email = page->findChild<QLabel *>(QStringLiteral("shared_account_email"));
    ASSERT_TRUE(email);
    EXPECT_EQ(email->text(), backend.accountEmail);
    EXPECT_FALSE(page->findChild<QAbstractButton *>(QStringLiteral("shared_log_in")));
}

// A login from the page whose address is verified but whose account the backend did not make:
// the page then offers the login again, as Settings shows no account, and a later login works.
TEST_F(SharedPageTest, AnAccountTheBackendDidNotMakeIsNotShownAndTheLoginCanBeTriedAgain)
{
    // The last argument leaves the address unverified, which makes the first login ask for a code.
    identity.addAccount(QStringLiteral("bob@example.com"), QStringLiteral("Secret123"), false);
    backend.failRoute("POST", QStringLiteral("/v1/accounts"), test::FailureMode::errorStatus);
    open();
    // An ASSERT in a lambda leaves only the lambda, not the test, so each call is followed by a
    // wait of its own for the outcome.
    const auto logIn = [&] {
        page->findChild<QAbstractButton *>(QStringLiteral("shared_log_in"))->click();
        ASSERT_TRUE(test::waitUntil([&] { return find<LoginPage>(QStringLiteral("loginPage")) != nullptr; }));
        settle();
        type(find<OutlinedField>(QStringLiteral("login_username"))->lineEdit(), QStringLiteral("bob@example.com"));
        type(find<OutlinedField>(QStringLiteral("login_password"))->lineEdit(), QStringLiteral("Secret123"));
        find(QStringLiteral("login_submit"))->click();
    };
    logIn();
    ASSERT_TRUE(test::waitUntil([&] { return nav->findChild<VerificationCodeDialog *>() != nullptr; }));
    settle();
    type(nav->findChild<CodeField *>(), identity.outbox.last().code);
    find(QStringLiteral("verification_submit"))->click();
    // The code itself is accepted here; the message comes from the refused request to make the
    // account.
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    closeError();
    // Given up: the dialog dismissed, the login's own try refused as well, the login page closed.
    nav->pop();
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    closeError();
    ASSERT_NE(find<LoginPage>(QStringLiteral("loginPage")), nullptr);
    nav->pop();
    // The page loads again after the login page closes, so the checks wait for that load rather
    // than read the state from before.
    ASSERT_TRUE(test::waitUntil([&] { return page && !page->isLoading(); }));
    settle();
    EXPECT_FALSE(session->isLoggedIn);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("shared_account_email")), nullptr);
    EXPECT_NE(page->findChild<QAbstractButton *>(QStringLiteral("shared_log_in")), nullptr);
    // A second view of the same session: Settings must agree that nobody is logged in, so it has
    // no log-out button.
    SettingsPage::Args settings;
    settings.session = session;
    SettingsPage shownSettings(settings);
    EXPECT_EQ(shownSettings.findChild<QAbstractButton *>(QStringLiteral("settings_log_out")), nullptr);

    // Lifts the failure on the accounts route. The address was verified in the first try, so this
    // login passes without another code.
    backend.clearScripts();
    logIn();
    ASSERT_TRUE(test::waitUntil(
        [&] { return page && page->findChild<QLabel *>(QStringLiteral("shared_account_email")) != nullptr; }));
    EXPECT_TRUE(session->isLoggedIn);
    auto *email = page->findChild<QLabel *>(QStringLiteral("shared_account_email"));
    EXPECT_EQ(email->text(), backend.accountEmail);
    // Exactly one token was registered, so the refused attempts left nothing behind in the
    // backend.
    EXPECT_EQ(backend.registeredTokens.size(), 1);
}

// A long name is cut with an ellipsis before the Clone button (the label shows the cut text, so
// that what it shows can be read back) and never widens the panel past the window.
TEST_F(SharedPageTest, ALongNameStopsBeforeCloneAndKeepsThePanelInTheWindow)
{
    const QString longName = QStringLiteral("A pipeline name long enough to run far past the Clone button ").repeated(3);
    Pipeline p = sharedPipeline(longName);
    backend.addPipeline(QStringLiteral("shrd03"), pipelineToJson(p), QStringLiteral("code44"));
    // At a height of 900 neither width meets the wide layout's rule, so both rounds test the
    // narrow card, once cramped and once with more room.
    for (int width : {420, 800}) {
        nav->resize(width, 900);
        open(std::nullopt, QStringLiteral("code44"));
        auto *name = page->findChild<ElidedLabel *>(QStringLiteral("shared_pipeline_name"));
        auto *clone = page->findChild<QAbstractButton *>(QStringLiteral("clone_share_pipeline"));
        ASSERT_TRUE(name && clone) << width;
        EXPECT_EQ(name->fullText(), longName);
        EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << width << ": " << name->text().toStdString();
        // Measures the shown text against the label's inner width, since an ellipsis alone does
        // not prove that the text fits.
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width()) << width;
        // Keeps a gap before the button: with the label's right edge at 300, Clone may start at
        // 310 at the earliest.
        EXPECT_LE(name->geometry().right() + 10, clone->geometry().left()) << width;
        // Maps the button's right edge into the page's coordinates, as its own geometry is
        // relative to its parent.
        EXPECT_LE(clone->mapTo(page, QPoint(clone->width(), 0)).x(), page->width()) << width;
        nav->pop();
        settle();
    }
}

TEST_F(SharedPageTest, TheWideCardNeedsMoreThan700AndARatioUnder08)
{
    open();
    struct Case {
        QSize size;
        bool wide;
    };
    // Each case sits at a limit. 701x560 has a ratio of about 0.799 and is wide; 700x500 fails
    // because the width must exceed 700; 800x640 is exactly 0.8 and fails because the ratio must
    // be below it.
    for (const Case &c : {Case{{701, 560}, true}, Case{{700, 500}, false}, Case{{800, 640}, false}}) {
        SCOPED_TRACE(c.size.width());
        nav->resize(c.size);
        settle();
        EXPECT_EQ(page->isWideLayout(), c.wide);
    }
}

TEST_F(SharedPageTest, AnAiColumnAsksForALoginAndRunsNothing)
{
    ColumnDefinition image(QStringLiteral("Picture"), ColumnType::text);
    image.imagen = ImageGenerationConfig{};
    useStages({columnStage(image)});
    open(std::nullopt, QStringLiteral("code43"));
    page->findChild<QAbstractButton *>(QStringLiteral("run_share_pipeline"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return button(QStringLiteral("Close")) != nullptr; }));
    // Waited for, because the event may be logged only after the dialog is up.
    EXPECT_TRUE(test::waitUntil([&] { return events().contains(QStringLiteral("RunSharedPipelineNoLogin")); }));
    button(QStringLiteral("Close"))->click();
    settle();
    // No file was asked for, so the run stopped at the login question, before its first step.
    EXPECT_TRUE(files->askedExtensions.isEmpty());
}

TEST_F(SharedPageTest, HttpHostsAreNamedBeforeARunAndCancelSendsNothing)
{
    Pipeline p;
    ColumnDefinition a(QStringLiteral("A"), ColumnType::text);
    a.webhook = WebhookConfig{};
    a.webhook->url = QStringLiteral("https://api.one.example/v1/{{x}}");
    ColumnDefinition b(QStringLiteral("B"), ColumnType::text);
    b.webhook = WebhookConfig{};
    b.webhook->url = QStringLiteral("https://two.example/lookup");
    // A copy of the first column repeats its host. The expected list names each host once, in
    // order of first appearance, without path or placeholder.
    ColumnDefinition c = a;
    p.stages = {columnStage(a), columnStage(b), columnStage(c)};
    EXPECT_EQ(httpHostsOf(p), (QStringList{"api.one.example", "two.example"}));
    useStages(p.stages);
    open(std::nullopt, QStringLiteral("code43"));
    page->findChild<QAbstractButton *>(QStringLiteral("run_share_pipeline"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return button(QStringLiteral("Cancel")) != nullptr; }));
    button(QStringLiteral("Cancel"))->click();
    // Settles twice to give a run that wrongly went on after Cancel time to ask for a file.
    settle();
    settle();
    EXPECT_TRUE(files->askedExtensions.isEmpty());
}

// Logged in, a clone goes to the backend, which refuses it here. Neither the callback nor the
// snack bar may then claim success.
TEST_F(SharedPageTest, ARefusedCloneIsNeverReportedAsCloned)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
    open();
    ScriptedAnswer refused;
    refused.status = 400;
    refused.body = "too many pipelines";
    backend.script("POST", QStringLiteral("/v1/pipelines"), refused);
    page->findChild<QAbstractButton *>(QStringLiteral("clone_share_pipeline"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    closeError();
    settle();
    EXPECT_EQ(cloned, 0);
    EXPECT_EQ(nav->findChild<SnackBar *>(), nullptr);
}

TEST_F(SharedPageTest, ClonesWhileLoggedOutGoToTheLocalPipelinesWithNewIds)
{
    open();
    for (int i = 0; i < 2; ++i) {
        page->findChild<QAbstractButton *>(QStringLiteral("clone_share_pipeline"))->click();
        // Waits for each clone before the next click, so the two are separate clones and not one
        // double click.
        ASSERT_TRUE(test::waitUntil([&] { return cloned == i + 1; }));
    }
    // Reads through a new store over the same preferences, which proves that the clones were
    // written there and not just kept in the page.
    const QList<Pipeline> local = awaitTask(LocalPipelineStore::create(preferences)->listPipelines(nullptr));
    ASSERT_EQ(local.size(), 2);
    EXPECT_NE(local[0].id, local[1].id);
    EXPECT_EQ(local[0].name, QStringLiteral("From the backend"));
}

TEST_F(SharedPageTest, AnOlderLoadFinishingLastChangesNothing)
{
    ScriptedAnswer slow;
    // This answer is held back for 400 ms and carries another name, so it would visibly replace
    // the newer pipeline if the page accepted it.
    slow.status = 200;
    slow.delayMs = 400;
    slow.body = QByteArray::fromStdString(FakeJson{
        {"data", FakeJson::parse(pipelineToJson(sharedPipeline(QStringLiteral("Old"))).dump())},
        {"share", FakeJson::object()}}.dump());
    backend.script("GET", QStringLiteral("/v1/pipelines/share/code42"), slow);
    // Built by hand because open() returns only after loading has ended, and this test must start
    // a second load during the first.
    SharedPipelinePage::Args args;
    args.session = session;
    args.shareCode = QStringLiteral("code42");
    args.links = links;
    page = new SharedPipelinePage(args);
    nav->push(page, RouteSpec{});
    // The condition is never true, so this is a plain pause of 50 ms that lets the first request
    // go out before the second load starts.
    test::waitUntil([] { return false; }, 50);
    page->rebuild();
    ASSERT_TRUE(test::waitUntil([&] { return !page->isLoading(); }));
    // Another 600 ms outlasts the 400 ms delay, so the old answer has arrived by the time the name
    // is checked.
    test::waitUntil([] { return false; }, 600);
    settle();
    EXPECT_EQ(shownName(), QStringLiteral("From the backend"));
}

} // namespace
} // namespace qv
