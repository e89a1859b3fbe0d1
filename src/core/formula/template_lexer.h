#pragma once

#include "core/formula/formula_token.h"

#include <QString>

#include <vector>

namespace qv {

// Splits a template (text with "{::NAME}" placeholders) into placeholders (`name` tokens holding
// NAME, offsets of "{" and "}"), reference characters (`replacer`) and one-character `text` tokens.
// The text tokens carry the offsets 0 and 0; consumers read only their characters. Never gives
// `invalid`. Same reading protocol as FormulaLexer.
class TemplateLexer {
public:
    explicit TemplateLexer(QString text) : m_text(std::move(text)) { }

    bool advance()
    {
        ++m_position;
        return true;
    }
    FormulaToken nextTemplateToken();

    // Every token of `text`, the final eof token included.
    static std::vector<FormulaToken> tokenize(const QString &text);

private:
    QString m_text;
    int m_position = -1;
};

} // namespace qv
