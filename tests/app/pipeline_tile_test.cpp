#include "app/pipeline_tile.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace qv {
namespace {

const QChar kEllipsis(0x2026);

// A label of `lines` lines at a fixed width, its lines laid out as painted.
QStringList linesOf(const QString &text, int lines = 3, int width = 300)
{
    ClampedLabel label(text, lines);
    label.setContentsMargins(0, 0, 0, 0);
    label.resize(width, 100);
    return label.shownLines();
}

QString words(qsizetype length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("word%1 ").arg(i % 10);
    text.truncate(length);
    return text;
}

// The lines of a long description are those of its beginning: only what the lines shown need is
// laid out, however long the rest.
TEST(ClampedLabel, ALongDescriptionShowsTheLinesOfItsBeginning)
{
    const QString beginning = words(2000);
    const QStringList shown = linesOf(beginning + words(2'000'000));
    ASSERT_EQ(shown.size(), 3);
    const QStringList ofBeginning = linesOf(beginning + QStringLiteral(" more"));
    EXPECT_EQ(shown.mid(0, 2), ofBeginning.mid(0, 2));
    EXPECT_TRUE(shown[2].endsWith(kEllipsis)) << shown[2].toStdString();
    EXPECT_TRUE(beginning.startsWith(shown[0]));

    // One line of characters, wider than a line can show, ends in the ellipsis too.
    const QStringList one = linesOf(QString(5'000'000, u'x'), 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one[0].endsWith(kEllipsis));
}

TEST(ClampedLabel, ParagraphsEachStartALineAndTheCutNeverSplitsACharacter)
{
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("a\nb"), {"a", "b"}},
        {QStringLiteral("a\nb\nc\nd"), {"a", "b", QStringLiteral("c ") + kEllipsis}},
        {QStringLiteral("a\n\nc"), {"a", "", "c"}},
        {QStringLiteral("a\n"), {"a", ""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(linesOf(c.text), c.lines) << c.text.toStdString();

    // Characters outside the basic plane are pairs of code units: a line shows them whole.
    QString faces;
    for (int i = 0; i < 200000; ++i)
        faces += QString::fromUcs4(U"\U0001F600");
    for (const QString &line : linesOf(faces)) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i].isHighSurrogate())
                EXPECT_TRUE(i + 1 < line.size() && line[++i].isLowSurrogate());
            else
                EXPECT_FALSE(line[i].isLowSurrogate());
        }
    }
}

} // namespace
} // namespace qv
