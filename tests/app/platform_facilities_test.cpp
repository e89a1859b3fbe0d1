/*
 * Reads the program's sources as plain text and fails for a file whose code names one of four Qt
 * classes outside src/host. The second test checks the filter that the first relies on,
 * codeOnly().
 */
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Comments and string literals may name anything; only code counts.
QString codeOnly(QString text)
{
    // The leftmost match wins, so "//" inside a string goes with the string and a quote inside a
    // comment goes with the comment. The dot has to match line ends for block comments, which is
    // why the line comment uses [^\n] instead.
    static const QRegularExpression noise(QStringLiteral(R"(//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*")"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return text.replace(noise, QStringLiteral(" "));
}

// App reaches directories, preferences, URL opening and connectivity only through the platform
// channels. Only the host (src/host) talks to these Qt facilities.
TEST(PlatformFacilities, AppCodeNeverCallsThemDirectly)
{
    // An include in angle brackets counts as a use too, since codeOnly() leaves it in place.
    static const QRegularExpression forbidden(
        QStringLiteral(R"(\b(QStandardPaths|QSettings|QDesktopServices|QNetworkInformation)\b)"));
    const QString src = QStringLiteral(QV_SOURCE_DIR "/src");
    int files = 0;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.mm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The extra 1 drops the slash, leaving "host/a.cpp" for a file in src/host.
        const QString relative = path.mid(src.size() + 1);
        if (relative.startsWith(QLatin1String("host/")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString code = codeOnly(QString::fromUtf8(file.readAll()));
        const QRegularExpressionMatch match = forbidden.match(code);
        EXPECT_FALSE(match.hasMatch()) << relative.toStdString() << " uses " << match.captured(1).toStdString()
                                       << "; go through the platform clients in src/platform";
    }
    // With a wrong source directory the loop would find nothing and the test would pass without
    // checking a file.
    EXPECT_GT(files, 0);
}

TEST(PlatformFacilities, TheCheckSeesThroughCommentsOnly)
{
    static const QRegularExpression forbidden(QStringLiteral(R"(\bQSettings\b)"));
    EXPECT_FALSE(forbidden.match(codeOnly(QStringLiteral("// QSettings\nint x; /* QSettings */"))).hasMatch());
    EXPECT_TRUE(forbidden.match(codeOnly(QStringLiteral("QSettings s; // note"))).hasMatch());
}

} // namespace
