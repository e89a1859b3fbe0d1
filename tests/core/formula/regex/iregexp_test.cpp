/*
 * Checks the IRegexp dialect, whose patterns are obtained through cached() and then asked two
 * questions: whether the whole text matches and whether some part of it does. A pattern outside
 * the dialect comes back as null, even where other regex dialects accept it.
 */
#include "core/formula/regex/iregexp.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(IRegexp, MatchesWholeTextsOverCodePoints)
{
    struct Case {
        const char16_t *pattern;
        const char16_t *text;
        bool matches;
        bool searches;
    };
    // The two flags differ when a match covers part of the text: [a-c]{2,3} finds "abc" in "abcd",
    // so it searches but does not match. "." refuses a line feed yet takes U+2028, unlike in
    // ECMAScript.
    const Case cases[] = {
        {u"a.c", u"abc", true, true},
        {u"a.c", u"a\U0001F600c", true, true}, // one code point, two code units
        {u"a..c", u"a\U0001F600c", false, false},
        {u"a.c", u"a\nc", false, false},
        {u"a.c", u"a\u2028c", true, true},
        {u"b", u"abc", false, true},
        {u"^ab", u"abc", false, true}, // ^ and $ anchor at the ends of the text
        {u"^b", u"abc", false, false},
        {u"b$", u"abc", false, false},
        {u"[$^]+", u"$^", true, true},
        {u"\\p{Lu}+", u"ABC", true, true},
        {u"\\P{L}", u"a1", false, true},
        {u"[a-c]{2,3}", u"abcd", false, true},
        {u"[^a-c]", u"d", true, true},
        {u"[-a]+|x", u"-a-", true, true},
        {u"\\.\\*\\n", u".*\n", true, true},
        {u"(ab|cd)*", u"abcdab", true, true},
        {u"a{2}", u"aa", true, true},
    };
    for (const Case &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        const auto re = IRegexp::cached(pattern);
        ASSERT_NE(re, nullptr) << pattern.toStdString();
        EXPECT_EQ(re->matches(QString::fromUtf16(c.text)), c.matches) << pattern.toStdString();
        EXPECT_EQ(re->searches(QString::fromUtf16(c.text)), c.searches) << pattern.toStdString();
    }
}

TEST(IRegexp, RejectsSyntaxOutsideTheSubset)
{
    // Shorthand classes, non-capturing groups, back references and lazy quantifiers are refused
    // here, along with plainly malformed patterns.
    for (const char16_t *p : {u"\\d", u"\\w", u"(?:a)", u"(a)\\1", u"a*?", u"a{,2}", u"[]", u"[a-b-c]", u"\\p{Cs}",
                              u"\\p{Latin}", u"a{2,1}", u"(", u"a)", u"[z-a]", u"\\"}) {
        EXPECT_EQ(IRegexp::cached(QString::fromUtf16(p)), nullptr) << QString::fromUtf16(p).toStdString();
    }
}

} // namespace
} // namespace qv
