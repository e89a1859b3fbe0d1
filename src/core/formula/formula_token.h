#pragma once

#include <QString>

namespace qv {

enum class TokenType {
    leftParen,
    rightParen,
    comma,
    assign,
    plus,
    minus,
    asterisk,
    slash,
    name,
    text,
    number,
    boolean,
    eof,
    replacer,
    invalid,
};

// One token. Offsets count UTF-16 code units; `end` is the offset of the token's last character.
// `text` is a text literal without its quotes (backslashes kept), a placeholder's name, or the
// characters as written.
struct FormulaToken {
    TokenType type = TokenType::eof;
    QString text;
    int start = 0;
    int end = 0;
};

// Editors show each column or variable reference as one character from U+16A0 to U+16C7.
constexpr char16_t kFirstReferenceChar = 0x16A0;
constexpr char16_t kLastReferenceChar = 0x16C7;
inline bool isReferenceChar(QChar c)
{
    return c.unicode() >= kFirstReferenceChar && c.unicode() <= kLastReferenceChar;
}

} // namespace qv
