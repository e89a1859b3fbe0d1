// "Share with code" in the real program against a backend failing in each way it can: one error
// dialog each, and the program goes on. The sanitizer build (scripts/test.sh --sanitize) runs it
// with the address sanitizer preloaded before the window probe, where a co_await temporary that is
// destroyed twice ends the program with a report.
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
using qv::test::FailureMode;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Analytical1843");

// A local pipeline whose added column asks the AI: its run needs the backend, which asks for a
// login (the one way the home page's own session logs in).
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

TEST(ShareCodeEndToEnd, EachFailureOfTheBackendShowsOneDialogAndTheProgramGoesOn)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    qv::test::FakeBackend backend;
    qv::test::FakeIdentity identity;
    identity.addAccount(kEmail, kPassword, true);
    backend.requireToken = true;
    identity.onSessionIssued = [&backend](const QString &token, const QString &) { backend.validTokens.insert(token); };
    qv::Pipeline orders;
    orders.name = QStringLiteral("Orders");
    backend.addPipeline(QStringLiteral("pipeA1"), qv::pipelineToJson(orders), QStringLiteral("uid-orders"));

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

    // The run's AI request is answered 401: the login page, and back home the list is the backend's.
    ASSERT_TRUE(qv::test::runWithLocalFile(app, QStringLiteral("Tagger"), input));
    ASSERT_TRUE(app.click(byName("saveButton")));
    ASSERT_TRUE(app.waitFor(byName("ColumnMatchingPage")));
    ASSERT_TRUE(app.click(byName("saveButton")));
    if (app.appears(byName("startButton"), 5000)) {
        ASSERT_TRUE(app.click(byName("startButton")));
    }
    ASSERT_TRUE(app.fillField(byName("login_username"), kEmail, 2 * E2eApp::kWaitMs));
    ASSERT_TRUE(app.fillField(byName("login_password"), kPassword));
    app.screenshot("login-asked-by-the-run");
    ASSERT_TRUE(app.click(byName("login_submit")));
    ASSERT_TRUE(app.waitGone(byName("login_username")));
    // The run ends with its results; closing them leads home.
    for (int i = 0; i < 6 && !app.appears(byName("pipeline_name").withText("Orders"), 3000); ++i) {
        app.screenshot("after-the-run");
        bool clicked = false;
        for (const char *name : {"nextButton", "closeButton", "backButton", "doneButton"}) {
            if (!clicked && app.find(byName(name)))
                clicked = app.click(byName(name));
        }
        if (!clicked) {
            ASSERT_TRUE(app.pressKey(QStringLiteral("Escape")));
        }
    }
    ASSERT_TRUE(app.waitFor(byName("pipeline_name").withText("Orders")));
    app.screenshot("home-logged-in");

    // The port closes for good when stopped: that mode goes last.
    const std::pair<FailureMode, QString> modes[] = {
        {FailureMode::errorStatus, QString::fromUtf8(qv::test::FakeHttpService::kFailureMessage)},
        {FailureMode::html, QStringLiteral("a web page instead of data")},
        {FailureMode::silent, QStringLiteral("did not answer within")},
        {FailureMode::stopped, QStringLiteral("No answer from 127.0.0.1")},
    };
    for (const auto &[mode, shown] : modes) {
        SCOPED_TRACE(shown.toStdString());
        backend.fail(mode);
        ASSERT_TRUE(app.click(byName("pipeline_name").withText("Orders")));
        ASSERT_TRUE(app.click(byName("share_button")));
        ASSERT_TRUE(app.click(byName("share_code")));
        // The backend's time-out is 30 s: a silent backend is given up after it.
        ASSERT_TRUE(app.waitFor(byName("errorMessage").containing(shown), 2 * E2eApp::kWaitMs));
        app.screenshot("failure-shown");
        ASSERT_TRUE(app.click(byName("doneButton")));
        ASSERT_TRUE(app.waitGone(byName("errorMessage")));
        EXPECT_FALSE(app.appears(byName("errorMessage"), 1500)) << "a second dialog for one failure";
        EXPECT_FALSE(app.find(byName("share_code_value"))) << "a code shown for a failure";
        ASSERT_TRUE(app.running()) << app.output();
        ASSERT_TRUE(app.waitFor(byName("pipeline_name").withText("Orders")));
        backend.fail(FailureMode::none);
    }
    EXPECT_FALSE(app.outputText().contains(QStringLiteral("AddressSanitizer"))) << app.output();
    ASSERT_EQ(app.closeWindow(), 0) << app.output();
}

} // namespace
