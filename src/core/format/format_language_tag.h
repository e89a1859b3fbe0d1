#pragma once

#include <QString>

namespace qv {

// The language tag ("en-US", "de-DE") of a format code's language id, written in upper-case
// hexadecimal without leading zeros ("409"); "" when the id is unknown.
QString formatLanguageTagForLcid(const QString &lcid);

} // namespace qv
