/*
 * Checks the built binaries from outside: each test runs a system tool on a file in the build's
 * bin directory and picks names out of the printed text. A test is skipped where its tool is not
 * installed.
 */
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString BinDir = QStringLiteral(QV_BINARY_DIR "/bin");

// A tool that cannot start, takes over 30 seconds or exits non-zero yields its error text in place
// of output; the callers find no expected names in it and print it.
QString runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The host meets App only at run time: its dynamic section names Qt and the system, never App.
TEST(Deliverables, HostHasNoDynamicDependencyOnApp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
        GTEST_SKIP() << "readelf is not installed";
    const QString host = BinDir + QStringLiteral("/quorvellan");
    ASSERT_TRUE(QFileInfo::exists(host));
    const QString dynamic = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), host});
    const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    QStringList libraries;
    for (auto it = needed.globalMatch(dynamic); it.hasNext();)
        libraries.append(it.next().captured(1));
    // With an empty list the loop below would pass without having checked a single library.
    ASSERT_FALSE(libraries.isEmpty()) << dynamic.toStdString();
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Widgets.so.6")));
    for (const QString &library : libraries)
        EXPECT_FALSE(library.contains(QStringLiteral("App"))) << library.toStdString();
}

TEST(Deliverables, AppExportsOnlyItsEntry)
{
    if (QStandardPaths::findExecutable(QStringLiteral("nm")).isEmpty())
        GTEST_SKIP() << "nm is not installed";
    const QString app = BinDir + QStringLiteral("/libApp.so");
    ASSERT_TRUE(QFileInfo::exists(app));
    const QString symbols =
        runTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), app});
    QStringList defined;
    // A line such as "0000000000001139 T qv_app_main" has address, type and name, so field 2 is
    // the name. Comparing the whole list catches an extra export as well as a missing one.
    for (const QString &line : symbols.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        defined.append(line.section(QLatin1Char(' '), 2));
    EXPECT_EQ(defined, QStringList{QStringLiteral("qv_app_main")}) << symbols.toStdString();
}

} // namespace
