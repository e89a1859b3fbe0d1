#pragma once

#include "core/formula/formula_token.h"

#include <QHash>
#include <QString>

namespace qv {

// The edited form of a date template: each date token is one reference character, mapped to the
// token ("yyyy") it stands for; every other character is literal text.
struct DateTokenText {
    QString text;
    QHash<char16_t, QString> tokenOfChar;
    char16_t nextReferenceChar = kFirstReferenceChar;

    // The character for a new occurrence of `token`, recorded in the map; 0 when all 40 are taken.
    char16_t handOut(const QString &token);
};

// Reads a template into `into`: each "{::token}" of a token of the date format table becomes a new
// reference character; a placeholder whose token the table lacks, or that would need a 41st
// character, stays in the text as written.
void readDateTemplate(const QString &dateTemplate, DateTokenText &into);

// The template of an edited text: known reference characters as "{::token}", a placeholder found in
// the text written back whole, every other character as it is.
QString dateTokenTextToTemplate(const DateTokenText &text);

// The date pattern of an edited text: known reference characters give their token, spaces stay bare,
// every other character is quoted (a quote written as two), adjacent quoted runs merged.
QString dateTokenTextToPattern(const DateTokenText &text);

} // namespace qv
