// The programs around the services: `qv-dev hosts` and `qv-fake-services`.
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The path starts from the directory of the running test executable, so both programs must stand
// beside it. No file suffix is added.
QString program(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// The exit code starts at -1, so a run that never finished can't be taken for a success or for the
// refusal's 1.
struct Outcome {
    int exitCode = -1;
    QString printed;
    QString errors;
};

// Runs the program to its end with `env` as its whole environment. A program that can't start, or
// that runs longer than 30 seconds, gives the default Outcome, and the caller's check of the exit
// code then fails.
Outcome hosts(const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program("qv-dev"), {QStringLiteral("hosts")});
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(QvDevHosts, PrintsTheFiveHostsOrTheRefusal)
{
    // The child keeps the rest of the system environment, but the host variables are taken out
    // first, so that settings on the machine can't change the lines compared below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QV_BACKEND_URL", "QV_IDENTITY_URL", "QV_SHARE_URL", "QV_IMAGE_URL", "QV_COMMUNITY_URL"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("QV_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    const Outcome ok = hosts(env);
    ASSERT_EQ(ok.exitCode, 0) << ok.errors.toStdString();
    const QStringList lines = ok.printed.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "backend http://127.0.0.1:9");
    EXPECT_TRUE(lines[1].startsWith("identity https://"));
    EXPECT_TRUE(lines[4].startsWith("community https://"));

    env.insert(QStringLiteral("QV_IDENTITY_URL"), QStringLiteral("http://example.com"));
    const Outcome refused = hosts(env);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.printed.isEmpty());
    EXPECT_TRUE(refused.errors.contains("error: QV_IDENTITY_URL is refused: plain http"))
        << refused.errors.toStdString();
}

TEST(QvFakeServices, PrintsItsUrlsAndALinePerRequest)
{
    QProcess process;
    process.start(program("qv-fake-services"), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    QString printed;
    // Reading takes the bytes out of the process, so each poll appends them to `printed`. The text
    // therefore holds the output from the start, which the checks for absent words at the end
    // need.
    const auto readUntil = [&](const QString &text) {
        return qv::test::waitUntil(
            [&] {
                printed += QString::fromUtf8(process.readAllStandardOutput());
                return printed.contains(text);
            },
            10000);
    };
    ASSERT_TRUE(readUntil(QStringLiteral("identity: http://127.0.0.1:"))) << printed.toStdString();
    const QRegularExpressionMatch backend =
        QRegularExpression(QStringLiteral("backend: (http://127\\.0\\.0\\.1:\\d+)")).match(printed);
    ASSERT_TRUE(backend.hasMatch());

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(backend.captured(1) + QStringLiteral("/v1/pipelines/share/abcde")));
    request.setRawHeader("Authorization", "Bearer not-printed");
    QNetworkReply *reply = manager.get(request);
    ASSERT_TRUE(qv::test::waitUntil([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    reply->deleteLater();
    // This wait has to come before the two checks below: they would pass on a request line that
    // had not arrived yet.
    EXPECT_TRUE(readUntil(QStringLiteral("backend: GET /v1/pipelines/share/{code} -> 404"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("abcde")));
    EXPECT_FALSE(printed.contains(QStringLiteral("not-printed")));

    process.kill();
    process.waitForFinished(5000);
}

} // namespace
