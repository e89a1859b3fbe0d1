// The real program, logged in, on the backend's pipelines in the wide layout: a column added while
// the session has expired is stored after the new login, shown, and kept by the next edit.
#include "core/model/add_column_config.h"
#include "core/model/pipeline.h"
#include "support/e2e/e2e_app.h"
#include "support/e2e/e2e_steps.h"
#include "support/fixture_files.h"
#include "support/services/fake_backend.h"
#include "support/services/fake_identity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using qv::test::byName;
using qv::test::byText;
using qv::test::E2eApp;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Analytical1843");

// The names of the input columns of the backend's copy of `id`.
QStringList storedColumns(const qv::test::FakeBackend &backend, const QString &id)
{
    QStringList names;
    if (const qv::test::FakeBackend::StoredPipeline *p = backend.pipeline(id))
        for (const auto &c : p->data["input"]["columns"])
            names << QString::fromStdString(c["name"].get<std::string>());
    return names;
}

// A local pipeline whose added column asks the AI: its run needs the backend.
QByteArray pipelineAskingTheAi()
{
    qv::Pipeline p;
    p.name = QStringLiteral("Tagger");
    p.input.columns = {qv::ColumnDefinition(QStringLiteral("word"), qv::ColumnType::text, QStringLiteral("word"))};
    qv::Stage stage;
    stage.name = QStringLiteral("Tag");
    qv::defaultStageConfig(stage, qv::StageType::addColumn);
    qv::ColumnDefinition tag(QStringLiteral("tag"), qv::ColumnType::text, QStringLiteral("tag"));
    qv::TextGenerationConfig ai;
    ai.prompt = QStringLiteral("Tag this word");
    tag.autofill = ai;
    std::get<qv::AddColumnConfig>(*stage.config).column = tag;
    p.stages = {stage};
    return QByteArray::fromStdString(qv::pipelineToJson(p).dump());
}

testing::AssertionResult logIn(E2eApp &app)
{
    if (auto r = app.fillField(byName("login_username"), kEmail); !r)
        return r;
    if (auto r = app.fillField(byName("login_password"), kPassword); !r)
        return r;
    if (auto r = app.click(byName("login_submit")); !r)
        return r;
    return app.waitGone(byName("login_username"));
}

// The wide editor's "Add column", the name, Save.
testing::AssertionResult addColumn(E2eApp &app, const QString &name)
{
    if (auto r = app.click(byText(QStringLiteral("Add column")).ofClass(QStringLiteral("QPushButton"))); !r)
        return r;
    if (auto r = app.fillField(byName(QStringLiteral("column_name")), name); !r)
        return r;
    return app.click(byName(QStringLiteral("saveButton")));
}

TEST(RemoteEditsEndToEnd, AColumnAddedWhileTheSessionExpiredIsStoredShownAndKept)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    qv::test::FakeBackend backend;
    qv::test::FakeIdentity identity;
    identity.addAccount(kEmail, kPassword, true);
    backend.requireToken = true;
    backend.accountEmail = kEmail;
    identity.onSessionIssued = [&backend](const QString &token, const QString &) { backend.validTokens.insert(token); };
    // Each pipeline's own column tells which one the editor shows.
    for (const auto &[id, name, column] :
         {std::tuple{"p1", "Orders", "order_id"}, std::tuple{"p2", "Sales", "title"}}) {
        qv::Pipeline p;
        p.name = QString::fromLatin1(name);
        p.input.columns = {
            qv::ColumnDefinition(QString::fromLatin1(column), qv::ColumnType::text, QString::fromLatin1(column))};
        backend.addPipeline(QString::fromLatin1(id), qv::pipelineToJson(p));
    }

    E2eApp app;
    QJsonObject preferences;
    preferences.insert(QStringLiteral("ids"), QJsonArray{QStringLiteral("tagger")});
    preferences.insert(QStringLiteral("tagger"), QString::fromUtf8(pipelineAskingTheAi()));
    ASSERT_TRUE(qv::test::writeTestFile(app.preferencesPath(), QJsonDocument(preferences).toJson()));
    const QString input = app.homeDir() + QStringLiteral("/words.csv");
    ASSERT_TRUE(qv::test::writeTestFile(input, "word\napple\n"));
    app.setEnv(QStringLiteral("QV_BACKEND_URL"), backend.url());
    app.setEnv(QStringLiteral("QV_IDENTITY_URL"), identity.url());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.resizeWindow(800, 900));

    // Logged out, the home page's session logs in when the backend asks for it: the local
    // pipeline's run asks the AI, which is answered 401.
    ASSERT_TRUE(qv::test::runWithLocalFile(app, QStringLiteral("Tagger"), input));
    ASSERT_TRUE(app.click(byName("saveButton")));
    ASSERT_TRUE(app.waitFor(byName("ColumnMatchingPage")));
    ASSERT_TRUE(app.click(byName("saveButton")));
    if (app.appears(byName("startButton"), 5000)) {
        ASSERT_TRUE(app.click(byName("startButton")));
    }
    ASSERT_TRUE(app.waitFor(byName("login_username"), 2 * E2eApp::kWaitMs));
    ASSERT_TRUE(logIn(app));
    // The run ends with its results; closing them leads home, to the backend's list.
    for (int i = 0; i < 6 && !app.appears(byName("pipeline_name").withText("Sales"), 3000); ++i) {
        bool clicked = false;
        for (const char *name : {"nextButton", "closeButton", "backButton", "doneButton"}) {
            if (!clicked && app.find(byName(name)))
                clicked = app.click(byName(name));
        }
        if (!clicked) {
            ASSERT_TRUE(app.pressKey(QStringLiteral("Escape")));
        }
    }
    ASSERT_TRUE(app.waitFor(byName("pipeline_name").withText("Sales")));
    ASSERT_TRUE(app.resizeWindow(1280, 800));
    ASSERT_TRUE(app.click(byName("pipeline_name").withText("Sales")));
    ASSERT_TRUE(app.waitFor(byName("tile_title").withText("title")));
    app.screenshot("sales-selected");

    // The session expires: the write is answered 401, which asks for a new login.
    backend.validTokens.clear();
    backend.clearLog();
    ASSERT_TRUE(addColumn(app, QStringLiteral("track_artist")));
    ASSERT_TRUE(app.waitFor(byName("login_username")));
    app.screenshot("login-asked-by-the-write");
    ASSERT_TRUE(logIn(app));
    ASSERT_TRUE(app.waitUntil("the list read after the login",
                              [&] { return !backend.requests("GET", QStringLiteral("/v1/pipelines")).isEmpty(); }));

    // The repeated write has its answer before the list is read again.
    ASSERT_TRUE(app.waitFor(byName("tile_title").withText("track_artist")));
    app.screenshot("column-after-the-login");
    QStringList order;
    for (const qv::test::LoggedRequest &r : backend.log())
        if (r.path.startsWith(QStringLiteral("/v1/pipelines")))
            order << QString::fromLatin1(r.method) + u' ' + r.path + u' ' + QString::number(r.status);
    EXPECT_EQ(order, (QStringList{"POST /v1/pipelines/p2 401", "POST /v1/pipelines/p2 200", "GET /v1/pipelines 200"}));
    EXPECT_EQ(storedColumns(backend, QStringLiteral("p2")), (QStringList{"title", "track_artist"}));
    // Sales stays selected: its editor is the one shown.
    EXPECT_TRUE(app.find(byName("tile_title").withText("title")));
    EXPECT_FALSE(app.find(byName("tile_title").withText("order_id")));
    EXPECT_FALSE(app.find(byName("errorMessage")));

    // The next edit stores on top of what is stored.
    ASSERT_TRUE(addColumn(app, QStringLiteral("year")));
    ASSERT_TRUE(app.waitUntil("the second column stored",
                              [&] { return storedColumns(backend, QStringLiteral("p2")).size() == 3; }));
    EXPECT_EQ(storedColumns(backend, QStringLiteral("p2")), (QStringList{"title", "track_artist", "year"}));
    ASSERT_TRUE(app.waitFor(byName("tile_title").withText("year")));
    EXPECT_TRUE(app.find(byName("tile_title").withText("track_artist")));
    ASSERT_EQ(app.closeWindow(), 0) << app.output();
}

} // namespace
