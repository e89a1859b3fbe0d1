// The account and demo screens in the real program, on the loopback fakes that qv-fake-services
// runs: a person opens a demo from the sample gallery, logs in with an address that is not yet
// verified, types the mailed code, and clones the demo into the backend.
#include "services/identity_client.h"
#include "services/http_transport.h"
#include "support/await_task.h"
#include "support/e2e/e2e_app.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using qv::test::byName;
using qv::test::byText;
using qv::test::E2eApp;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("Analytical1843");

// qv-fake-services in a process of its own, with what it printed so far.
struct FakeServices {
    QProcess process;
    QString printed;
    QString backend;
    QString identity;
    QString outbox;

    bool start(const QString &outboxPath)
    {
        outbox = outboxPath;
        QFile::remove(outbox);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qv-fake-services"),
                      {QStringLiteral("--outbox"), outbox});
        if (!process.waitForStarted(10000) || !printedLine(QStringLiteral("identity: http://127.0.0.1:")))
            return false;
        backend = urlOf(QStringLiteral("backend"));
        identity = urlOf(QStringLiteral("identity"));
        return !backend.isEmpty() && !identity.isEmpty();
    }

    // Everything printed so far.
    const QString &text()
    {
        printed += QString::fromUtf8(process.readAllStandardOutput());
        return printed;
    }

    // Waits until a printed line holds `line`; the test's event loop keeps turning meanwhile.
    bool printedLine(const QString &line, int timeoutMs = 10000)
    {
        return qv::test::waitUntil([&] { return text().contains(line); }, timeoutMs);
    }

    QString urlOf(const QString &service) const
    {
        return QRegularExpression(QStringLiteral("%1: (http://127\\.0\\.0\\.1:\\d+)\\n").arg(service))
            .match(printed)
            .captured(1);
    }

    // The codes sent to `email` so far, oldest first.
    QStringList codesFor(const QString &email) const
    {
        QFile file(outbox);
        QStringList codes;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return codes;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith(email + QLatin1Char(' ')))
                codes << line.mid(email.size() + 1);
        return codes;
    }

    ~FakeServices()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

TEST(AccountEndToEnd, DemoLoginWithTheMailedCodeAndClone)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;
    FakeServices services;
    ASSERT_TRUE(services.start(app.runDir() + QStringLiteral("/outbox.txt"))) << services.text().toStdString();

    // The account exists, unverified, as a registration through the service's own API leaves it.
    {
        auto identity = qv::IdentityClient::create(services.identity, std::make_shared<qv::NetworkTransport>());
        const QString flowId = qv::identityFlowId(qv::test::awaitTask(identity->createRegistrationFlow()));
        qv::test::awaitTask(identity->updateRegistrationFlow(flowId, kEmail, kPassword));
    }
    ASSERT_EQ(services.codesFor(kEmail).size(), 1) << services.text().toStdString();
    // The codes are the user's own to read.
    const QFileDevice::Permissions mode = QFile::permissions(services.outbox);
    EXPECT_TRUE(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(mode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                         QFileDevice::WriteOther));

    app.setEnv(QStringLiteral("QV_BACKEND_URL"), services.backend);
    app.setEnv(QStringLiteral("QV_IDENTITY_URL"), services.identity);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.resizeWindow(800, 900));
    ASSERT_TRUE(app.waitFor(byText("View All Sample Pipelines")));
    app.screenshot("home");

    ASSERT_TRUE(app.click(byText("View All Sample Pipelines")));
    ASSERT_TRUE(app.waitFor(byName("demo_card_0")));
    app.screenshot("sample-gallery");
    ASSERT_TRUE(app.click(byName("demo_card_0")));
    ASSERT_TRUE(app.waitFor(byName("shared_pipeline_name")));
    ASSERT_TRUE(app.waitFor(byName("shared_log_in")));
    app.screenshot("demo");

    ASSERT_TRUE(app.click(byName("shared_log_in")));
    ASSERT_TRUE(app.fillField(byName("login_username"), kEmail));
    ASSERT_TRUE(app.fillField(byName("login_password"), kPassword));
    app.screenshot("login-filled");
    ASSERT_TRUE(app.click(byName("login_submit")));

    // The address is not verified: the service mails a second code and the dialog asks for it.
    ASSERT_TRUE(app.waitFor(byName("verification_code")));
    ASSERT_TRUE(app.waitUntil("a second code in the outbox", [&] { return services.codesFor(kEmail).size() == 2; }));
    const QString code = services.codesFor(kEmail).last();
    ASSERT_TRUE(app.click(byName("verification_code")));
    ASSERT_TRUE(app.typeText(code));
    ASSERT_TRUE(app.waitFor(byName("verification_code").withText(code)));
    app.screenshot("code-typed");
    ASSERT_TRUE(app.click(byName("verification_submit")));
    ASSERT_TRUE(app.waitGone(byName("verification_code")));

    // Back on the demo, logged in: the panel names the account.
    ASSERT_TRUE(app.waitFor(byName("shared_account_email").withText(kEmail))) << services.text().toStdString();
    EXPECT_FALSE(app.find(byName("shared_log_in")));
    app.screenshot("logged-in");

    ASSERT_TRUE(app.click(byName("clone_share_pipeline")));
    EXPECT_TRUE(services.printedLine(QStringLiteral("backend: POST /v1/pipelines -> 2"), E2eApp::kWaitMs))
        << services.text().toStdString();
    ASSERT_TRUE(app.waitFor(byText("Pipeline cloned.")));
    app.screenshot("cloned");
    EXPECT_FALSE(services.text().contains(code)) << "codes never reach the terminal";
    ASSERT_EQ(app.closeWindow(), 0) << app.output();
}

} // namespace
