/*
 * Checks how the lexer cuts a formula into tokens, comparing type, text and both positions of
 * every token with a table. Most inputs go through tokenize as a whole, and the last test steps a
 * lexer by hand to see what happens beyond the end. Malformed input does not stop the lexer: it
 * yields invalid tokens and the rest is still read.
 */
#include "core/formula/formula_lexer.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Positions count from 0 and end is the last character's own index, so "SUM" spans 0 to 2. The
// closing eof token has both positions equal to the input's length.
struct Tok {
    TokenType type;
    QString text;
    int start;
    int end;
};

// Builds the trace text shown when a comparison fails; token types appear as their enum numbers.
QString describe(const std::vector<FormulaToken> &tokens)
{
    QString out;
    for (const FormulaToken &t : tokens)
        out += QStringLiteral("[%1 '%2' %3-%4]").arg(int(t.type)).arg(t.text).arg(t.start).arg(t.end);
    return out;
}

void expectTokens(const QString &input, const std::vector<Tok> &expected)
{
    const std::vector<FormulaToken> got = FormulaLexer::tokenize(input);
    SCOPED_TRACE(("input: " + input + "  got: " + describe(got)).toStdString());
    // Equal sizes are needed before both lists are indexed together. A mismatch leaves only this
    // helper, so the caller's loop still runs its other cases.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, expected[i].type) << i;
        EXPECT_EQ(got[i].text, expected[i].text) << i;
        EXPECT_EQ(got[i].start, expected[i].start) << i;
        EXPECT_EQ(got[i].end, expected[i].end) << i;
    }
}

using T = TokenType;

} // namespace

// A number takes in the spaces behind it, so "12 + 3" starts with "12 ". If a digit follows those
// spaces, or a second point appears, the whole run turns into one invalid token, as with "1 2" and
// "1.5.2". A point can end a number but not begin one: "1." is a number, while ".5" gives an
// invalid point and then 5.
TEST(FormulaLexer, Tokens)
{
    // A tab is not skipped the way a space is; it becomes an invalid token of its own.
    const QString tab = QStringLiteral("\t1");
    // Quoted text loses its quotes but keeps its backslashes, and its positions still cover the
    // quotes. Without a closing quote it runs to the end of the input. TRUE and FALSE match in any
    // case and are stored in capitals, but only as whole words, so TRUEX is a name. Digits are not
    // part of names, which splits "A1" in two.
    struct Case {
        QString input;
        std::vector<Tok> tokens;
    } cases[] = {
        {"", {{T::eof, "", 0, 0}}},
        {"   ", {{T::eof, "", 3, 3}}},
        {"SUM(1, 2)",
         {{T::name, "SUM", 0, 2},
          {T::leftParen, "(", 3, 3},
          {T::number, "1", 4, 4},
          {T::comma, ",", 5, 5},
          {T::number, "2", 7, 7},
          {T::rightParen, ")", 8, 8},
          {T::eof, "", 9, 9}}},
        {"true TrUe FALSE TRUEX",
         {{T::boolean, "TRUE", 0, 3},
          {T::boolean, "TRUE", 5, 8},
          {T::boolean, "FALSE", 10, 14},
          {T::name, "TRUEX", 16, 20},
          {T::eof, "", 21, 21}}},
        {"A1 _x_", {{T::name, "A", 0, 0}, {T::number, "1 ", 1, 2}, {T::name, "_x_", 3, 5}, {T::eof, "", 6, 6}}},
        {"12 + 3", {{T::number, "12 ", 0, 2}, {T::plus, "+", 3, 3}, {T::number, "3", 5, 5}, {T::eof, "", 6, 6}}},
        {"1 2", {{T::invalid, "1 2", 0, 2}, {T::eof, "", 3, 3}}},
        {"1.5.2", {{T::invalid, "1.5.2", 0, 4}, {T::eof, "", 5, 5}}},
        {"1.2.x", {{T::invalid, "1.2.", 0, 3}, {T::name, "x", 4, 4}, {T::eof, "", 5, 5}}},
        {"1.", {{T::number, "1.", 0, 1}, {T::eof, "", 2, 2}}},
        {".5", {{T::invalid, ".", 0, 0}, {T::number, "5", 1, 1}, {T::eof, "", 2, 2}}},
        {"1e5", {{T::number, "1", 0, 0}, {T::name, "e", 1, 1}, {T::number, "5", 2, 2}, {T::eof, "", 3, 3}}},
        {"=-*/",
         {{T::assign, "=", 0, 0},
          {T::minus, "-", 1, 1},
          {T::asterisk, "*", 2, 2},
          {T::slash, "/", 3, 3},
          {T::eof, "", 4, 4}}},
        {"\"a\\\"b\"x", {{T::text, "a\\\"b", 0, 5}, {T::name, "x", 6, 6}, {T::eof, "", 7, 7}}},
        {"\"abc", {{T::text, "abc", 0, 3}, {T::eof, "", 4, 4}}},
        {tab, {{T::invalid, "\t", 0, 0}, {T::number, "1", 1, 1}, {T::eof, "", 2, 2}}},
        {"#&", {{T::invalid, "#", 0, 0}, {T::invalid, "&", 1, 1}, {T::eof, "", 2, 2}}},
        {QString(QChar(0x16A0)) + QChar(0x16C7) + QChar(0x16C8),
         {{T::replacer, QString(QChar(0x16A0)), 0, 0},
          {T::replacer, QString(QChar(0x16C7)), 1, 1},
          {T::invalid, QString(QChar(0x16C8)), 2, 2},
          {T::eof, "", 3, 3}}},
    };
    // The last row checks the edges of the replacer characters: 0x16A0 and 0x16C7 are accepted,
    // and 0x16C8, the next one up, is invalid.
    for (const Case &c : cases)
        expectTokens(c.input, c.tokens);
}

TEST(FormulaLexer, LongLiteralsAreOneToken)
{
    // Fifty thousand digits lex in one pass; a malformed literal stays one invalid token.
    const QString digits(50'000, QLatin1Char('7'));
    const QString spaces(50'000, QLatin1Char(' '));
    // Kept as an int like the positions in Tok. With ".5 " appended, the input has n + 3
    // characters, so the number ends at index n + 2 and eof sits at n + 3.
    const int n = int(digits.size());
    // The invalid runs end at the first character that cannot belong to a number, so the "x"
    // behind fifty thousand digits is still read as a name.
    struct Case {
        QString input;
        std::vector<Tok> tokens;
    } cases[] = {
        {digits, {{T::number, digits, 0, n - 1}, {T::eof, "", n, n}}},
        {digits + ".5 ", {{T::number, digits + ".5 ", 0, n + 2}, {T::eof, "", n + 3, n + 3}}},
        {"1.2." + digits, {{T::invalid, "1.2." + digits, 0, n + 3}, {T::eof, "", n + 4, n + 4}}},
        {"1 " + digits + "x",
         {{T::invalid, "1 " + digits, 0, n + 1}, {T::name, "x", n + 2, n + 2}, {T::eof, "", n + 3, n + 3}}},
        // Trailing white space of any length joins the number, read one character at a time.
        {"5" + spaces + "x",
         {{T::number, "5" + spaces, 0, n}, {T::name, "x", n + 1, n + 1}, {T::eof, "", n + 2, n + 2}}},
    };
    for (const Case &c : cases)
        expectTokens(c.input, c.tokens);
}

TEST(FormulaLexer, ReadsPastTheEndGiveEof)
{
    FormulaLexer lexer(QStringLiteral("a"));
    // A new lexer stands before the first character, so one advance() has to come before the first
    // token is read.
    lexer.advance();
    EXPECT_EQ(lexer.nextFormulaToken().type, TokenType::name);
    // Further steps must not move the position: eof is reported at 1, the input's length, on every
    // round.
    for (int i = 0; i < 3; ++i) {
        lexer.advance();
        const FormulaToken t = lexer.nextFormulaToken();
        EXPECT_EQ(t.type, TokenType::eof);
        EXPECT_EQ(t.start, 1);
    }
}
