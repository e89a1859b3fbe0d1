#include "core/model/context_prompt.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ContextPrompt, ReadsFirstFollowingAndKey)
{
    struct Case {
        const char *text;
        std::optional<ContextPrompt> expected;
    };
    const Case cases[] = {
        {"plain prompt", std::nullopt},
        {"x[FIRST]a[END]b", std::nullopt},
        {"[FIRST]one[END]two", ContextPrompt{"one", "two", std::nullopt}},
        {"[FIRST]only the first", ContextPrompt{"only the first", "", std::nullopt}},
        {"[FIRST]a[END]b[END]c", ContextPrompt{"a", "b", std::nullopt}},
        {"[FIRST][KEY::artist]Hi {::COLUMN:a}[END]Again", ContextPrompt{"Hi {::COLUMN:a}", "Again", "artist"}},
        // The key ends at the first "]": a prompt that itself holds "]" keeps it.
        {"[FIRST][KEY::k1]see [note][END]x", ContextPrompt{"see [note]", "x", "k1"}},
        // No "]" on the key's line: no key, the whole piece is the prompt.
        {"[FIRST][KEY::k1\n]rest", ContextPrompt{"[KEY::k1\n]rest", "", std::nullopt}},
        {"[FIRST] [KEY::k]late", ContextPrompt{" [KEY::k]late", "", std::nullopt}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseContextPrompt(QString::fromUtf8(c.text)), c.expected) << c.text;
}

} // namespace
} // namespace qv
