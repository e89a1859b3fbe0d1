/*
 * Checks how the template lexer splits a text into tokens. A complete {::...} becomes one name
 * token holding what is between the colons and the brace, other characters come out one by one as
 * text, and an eof token closes the list even for empty input.
 */
#include "core/formula/template_lexer.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(TemplateLexer, Tokens)
{
    struct Tok {
        TokenType type;
        QString text;
        // Name tokens carry the index of their first and last character, the last included: the 14
        // characters of {::COLUMN:abc} from index 3 end at 16. Text and replacer tokens leave both
        // at 0, and eof has the input length in both.
        int start;
        int end;
    };
    using T = TokenType;
    struct Case {
        QString input;
        std::vector<Tok> tokens;
    } cases[] = {
        {"", {{T::eof, "", 0, 0}}},
        {"Hi {::COLUMN:abc}!",
         {{T::text, "H", 0, 0},
          {T::text, "i", 0, 0},
          {T::text, " ", 0, 0},
          {T::name, "COLUMN:abc", 3, 16},
          {T::text, "!", 0, 0},
          {T::eof, "", 18, 18}}},
        {"{:x}",
         {{T::text, "{", 0, 0}, {T::text, ":", 0, 0}, {T::text, "x", 0, 0}, {T::text, "}", 0, 0}, {T::eof, "", 4, 4}}},
        {"{::x",
         {{T::text, "{", 0, 0}, {T::text, ":", 0, 0}, {T::text, ":", 0, 0}, {T::text, "x", 0, 0}, {T::eof, "", 4, 4}}},
        {"{::}", {{T::name, "", 0, 3}, {T::eof, "", 4, 4}}},
        {"a{", {{T::text, "a", 0, 0}, {T::text, "{", 0, 0}, {T::eof, "", 2, 2}}},
        {"{::a{b}}", {{T::name, "a{b", 0, 6}, {T::text, "}", 0, 0}, {T::eof, "", 8, 8}}},
        {QString(QChar(0x16A0)) + QChar(0x16C8),
         {{T::replacer, QString(QChar(0x16A0)), 0, 0}, {T::text, QString(QChar(0x16C8)), 0, 0}, {T::eof, "", 2, 2}}},
    };
    // In "{::a{b}}" the first closing brace ends the name, so an inner opening brace is content
    // and the last brace is text.
    for (const Case &c : cases) {
        const std::vector<FormulaToken> got = TemplateLexer::tokenize(c.input);
        SCOPED_TRACE(c.input.toStdString());
        // Must stop the test on a mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.tokens.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.tokens[i].type) << i;
            EXPECT_EQ(got[i].text, c.tokens[i].text) << i;
            EXPECT_EQ(got[i].start, c.tokens[i].start) << i;
            EXPECT_EQ(got[i].end, c.tokens[i].end) << i;
        }
    }
}
