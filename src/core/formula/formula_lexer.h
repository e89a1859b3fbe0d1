#pragma once

#include "core/formula/formula_token.h"

#include <QString>

#include <vector>

namespace qv {

// Splits a formula expression (the text after "=") into tokens. Reading protocol: `advance`, then
// `nextFormulaToken`, which leaves the position on the token's last character; after the end every
// read gives an eof token at the text's length.
class FormulaLexer {
public:
    explicit FormulaLexer(QString text) : m_text(std::move(text)) { }

    bool advance()
    {
        ++m_position;
        return true;
    }
    FormulaToken nextFormulaToken();

    const QString &text() const { return m_text; }
    int position() const { return m_position; }

    // Every token of `text`, the final eof token included.
    static std::vector<FormulaToken> tokenize(const QString &text);

private:
    FormulaToken scanNumber(int start);

    QString m_text;
    int m_position = -1;
};

} // namespace qv
