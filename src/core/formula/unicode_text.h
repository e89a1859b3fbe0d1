#pragma once

#include <QString>

#include <vector>

namespace qv {

// Offsets (in code units) where the user-perceived characters (extended grapheme clusters) of
// `text` begin, followed by the text's length; {0} for an empty text.
std::vector<int> graphemeBoundaries(const QString &text);

// Unicode default full case mapping, the same in every locale.
QString unicodeUpper(const QString &text);
QString unicodeLower(const QString &text);

} // namespace qv
