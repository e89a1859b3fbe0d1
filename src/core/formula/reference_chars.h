#pragma once

#include "core/formula/formula_parser.h"

#include <QString>

#include <functional>
#include <optional>

namespace qv {

// An edited text holds at most this many distinct references or date tokens: the lexers read only
// U+16A0..U+16C7 as reference characters.
inline constexpr int kMaxReferenceChars = kLastReferenceChar - kFirstReferenceChar + 1;
// Shown when a text would need a 41st reference character; the text and the caret stay as they were.
inline const QString kTooManyReferencesMessage =
    QStringLiteral("At most 40 different columns, variables or date tokens fit in one text.");

// The reference character of (id, isVariable): the one `references` already maps to it, else `next`,
// which is then recorded and advanced. Column and variable references are told apart, so a column and
// a variable that share an id keep their own calls. Nullopt when all 40 characters are handed out.
std::optional<char16_t> referenceCharFor(ReferenceMap &references, char16_t &next, const QString &id, bool isVariable);

// Copies an expression token by token, keeping the spaces between tokens, and hands every call of
// the exact shape NAME ( "id" ), NAME being COLUMN or VAR in any letter case, to `replace`
// (isVariable, id): its text takes the place of the call and the spaces inside it; none keeps the
// call as written.
QString rewriteReferenceCalls(const QString &expression,
                              const std::function<std::optional<QString>(bool isVariable, const QString &id)> &replace);

// The editor form of a stored expression (without its "="): each COLUMN("id") or VAR("id") call,
// in any letter case and with any spaces inside, becomes one reference character; spaces between
// tokens are kept. A call that would need a 41st character stays as it was written.
QString formulaToEditorText(const QString &expression, ReferenceMap &references, char16_t &next);

// The stored form of an editor text: "=" followed by the text with every known reference character
// written as COLUMN("id") or VAR("id"); spaces between tokens are kept.
QString editorTextToFormula(const QString &text, const ReferenceMap &references);

} // namespace qv
