#pragma once

#include <QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <optional>

namespace qv {

// The ICU locale that dates are formatted and read in: "en-US" for an absent or empty tag, and
// always with the Gregorian calendar and Latin digits.
icu::Locale dateLocale(const std::optional<QString> &tag);
// The tag dateLocale reads, for cache keys.
QString dateLocaleTag(const std::optional<QString> &tag);

inline icu::UnicodeString toUnicodeString(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), s.size());
}

inline QString fromUnicodeString(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

} // namespace qv
