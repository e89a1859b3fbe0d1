#include "core/formula/regex/ecma_regex.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// What a search gives, in one comparable text: the matched text, "<none>" or "<invalid>".
QString outcome(const QString &pattern, const QString &text)
{
    QString error;
    const auto regex = EcmaRegex::compile(pattern, &error);
    if (!regex)
        return QStringLiteral("<invalid>");
    const EcmaSearchResult r = regex->search(text);
    switch (r.status) {
    case EcmaSearchResult::Status::Match: return text.mid(r.start, r.length);
    case EcmaSearchResult::Status::NoMatch: return QStringLiteral("<none>");
    case EcmaSearchResult::Status::Failed: return QStringLiteral("<failed>");
    }
    return {};
}

struct Case {
    const char16_t *pattern;
    const char16_t *text;
    const char16_t *expected;
};

TEST(EcmaRegex, MatchesWithEcmaScriptMeaning)
{
    const Case cases[] = {
        // "." stops at the four line terminators only.
        {u"a.c", u"abc", u"abc"},
        {u"a.c", u"a\nc", u"<none>"},
        {u"a.c", u"a\rc", u"<none>"},
        {u"a.c", u"a\u2028c", u"<none>"},
        {u"a.c", u"a\u2029c", u"<none>"},
        {u"a.c", u"a\u0085c", u"a\u0085c"},
        {u"a.c", u"a\U0001F600c", u"<none>"}, // two code units
        {u"a..c", u"a\U0001F600c", u"a\U0001F600c"},
        // ^ and $ only at the ends of the text, never before a final line break.
        {u"^b", u"a\nb", u"<none>"},
        {u"a$", u"a\n", u"<none>"},
        {u"^a$", u"a", u"a"},
        // \s is ECMAScript white space and line terminators, \d and \w are ASCII.
        {u"\\s+", u"x\u00a0\u2003\ufeff\u2028y", u"\u00a0\u2003\ufeff\u2028"},
        {u"\\s", u"\u0085", u"<none>"},
        {u"\\S+", u"  ab\u00a0", u"ab"},
        {u"[\\S]+", u"\tab ", u"ab"},
        {u"\\d+", u"\u0663\u0664 42", u"42"},
        {u"\\w+", u"\u00e9t\u00e9", u"t"},
        {u"\\bis\\b", u"this is", u"is"},
        // Look-around.
        {u"a(?=b)", u"acab", u"a"},
        {u"a(?!b)", u"abac", u"a"},
        {u"(?<=\\$)\\d+", u"cost $42", u"42"},
        {u"(?<!\\$)\\b\\d+", u"$42 17", u"17"},
        {u"(?=a)*b", u"b", u"b"},
        // Back references; one to a group that has not matched matches the empty text.
        {u"(a)\\1", u"aa", u"aa"},
        {u"(?<q>['\"]).*?\\k<q>", u"say \"hi\" now", u"\"hi\""},
        {u"\\1(a)", u"a", u"a"},
        {u"(a)|\\1b", u"b", u"b"},
        {u"(a\\1)", u"a", u"a"},
        // Numbers above the group count are octal escapes or the digit itself.
        {u"\\101", u"A", u"A"},
        {u"(a)\\2", u"a\u0002", u"a\u0002"},
        {u"\\8", u"8", u"8"},
        {u"[\\1]", u"\u0001", u"\u0001"},
        // Identity escapes keep the character, even where PCRE2 gives the letter a meaning.
        {u"\\a\\e\\z\\Q\\E", u"aezQE", u"aezQE"},
        {u"\\p{L}", u"p{L}", u"p{L}"},
        {u"\\u{2}", u"uu", u"uu"},
        {u"\\x4", u"x4", u"x4"},
        {u"\\x41\\u0042", u"AB", u"AB"},
        {u"\\ca\\cZ", u"\u0001\u001a", u"\u0001\u001a"},
        {u"\\c1", u"\\c1", u"\\c1"},
        {u"[\\c1]", u"\u0011", u"\u0011"},
        {u"\\k", u"k", u"k"},
        // Braces and brackets that are not quantifiers or classes are characters.
        {u"a{", u"a{", u"a{"},
        {u"a{1,x}", u"a{1,x}", u"a{1,x}"},
        {u"}]", u"}]", u"}]"},
        {u"a{2,3}", u"aaaa", u"aaa"},
        {u"a{2,3}?", u"aaaa", u"aa"},
        // Classes.
        {u"[]a", u"a", u"<none>"},
        {u"[^]", u"\n", u"\n"},
        {u"[\\d-z]+", u"1-z", u"1-z"},
        {u"[\\b]", u"\u0008", u"\u0008"},
        {u"[.]", u"a", u"<none>"},
        {u"[$^]+", u"^$", u"^$"},
        // Case is significant.
        {u"abc", u"ABC", u"<none>"},
    };
    for (const Case &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        EXPECT_EQ(outcome(pattern, QString::fromUtf16(c.text)), QString::fromUtf16(c.expected))
            << "pattern " << pattern.toStdString();
    }
    // Surrogate halves are separate code units.
    const QString face = QStringLiteral("\U0001F600");
    EXPECT_EQ(outcome(QStringLiteral("\\ud83d"), face), face.left(1));
    EXPECT_EQ(outcome(QStringLiteral("[\\ude00]"), face), face.mid(1));
    // "\0" is NUL, and "\08" NUL followed by "8".
    const QString nul8 = QString(QChar(0)) + QLatin1Char('8');
    EXPECT_EQ(outcome(QStringLiteral("\\08"), QStringLiteral("x") + nul8), nul8);
}

TEST(EcmaRegex, RejectsWhatEcmaScriptRejects)
{
    const char16_t *patterns[] = {
        u"*a",
        u"a**",
        u"a{2}*",
        u"{1}",
        u"x{2,1}",
        u"^*",
        u"$+",
        u"\\b*",
        u"(?<=a)+",
        u"(",
        u"a)",
        u"[a",
        u"[z-a]",
        u"a\\",
        u"(?x)",
        u"(?<1a>b)",
        u"(?<n>a)(?<n>b)",
        u"(?<n>a)\\k<m>",
        u"(?<n>a)\\k",
        u"a{1,70000}",
    };
    for (const char16_t *p : patterns) {
        QString error;
        EXPECT_EQ(EcmaRegex::compile(QString::fromUtf16(p), &error), nullptr) << QString::fromUtf16(p).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(EcmaRegex, LimitsStopCatastrophicBacktracking)
{
    const QString text = QString(40, QLatin1Char('a')) + QLatin1Char('!');
    for (const char *p : {"(a+)+$", "(a|a)*$", "(a|aa)+$", "^(\\w+\\s?)*$"}) {
        QString error;
        const auto regex = EcmaRegex::compile(QString::fromLatin1(p), &error);
        ASSERT_NE(regex, nullptr) << p << error.toStdString();
        const EcmaSearchResult r = regex->search(text);
        EXPECT_EQ(r.status, EcmaSearchResult::Status::Failed) << p;
        EXPECT_FALSE(r.error.isEmpty());
    }
    // A long text with a simple pattern stays within the limits.
    QString error;
    const auto simple = EcmaRegex::compile(QStringLiteral("(?:a|b)*c"), &error);
    const QString longText = QString(200000, QLatin1Char('a')) + QLatin1Char('c');
    EXPECT_EQ(simple->search(longText).status, EcmaSearchResult::Status::Match);
}

TEST(EcmaRegex, CacheReturnsOneCompiledPatternPerText)
{
    QString error;
    const auto a = EcmaRegex::cached(QStringLiteral("x+y"), &error);
    const auto b = EcmaRegex::cached(QStringLiteral("x+y"), &error);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(EcmaRegex::cached(QStringLiteral("(x"), &error), nullptr);
    error.clear();
    EXPECT_EQ(EcmaRegex::cached(QStringLiteral("(x"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty()); // a cached rejection still explains itself
}

} // namespace
} // namespace qv
