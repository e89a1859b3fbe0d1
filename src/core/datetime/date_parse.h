#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace qv {

// Reads a date text with a date template in a locale (absent or "" meaning "en-US"). The text must
// match the template's fields and literal characters in order, from its first character; whatever
// follows the template is ignored. Month, weekday, era and AM/PM names are the locale's (letter
// case ignored); numbers are Latin digits. Fields the template lacks take 1970-01-01 00:00:00.000.
// Field values out of their range (month 13, 30 February, hour 25) do not match. The result is
// that local date-time's wall-clock microseconds (civil_time.h), a text with an offset giving the
// local time of the instant it names; nothing on a mismatch.
std::optional<qint64> parseDateWithFormat(const QString &dateTemplate, const QString &text,
                                          const std::optional<QString> &locale = std::nullopt);

} // namespace qv
