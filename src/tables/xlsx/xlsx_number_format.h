#pragma once

#include <QString>
#include <QStringView>

namespace qv {

// What a number format code shows of a number: the number itself, a calendar date (perhaps with
// a time), or only a time of day or a duration.
enum class NumberFormatKind { Number, Date, Time };

// Judged from the code's date and time letters (y, m, d, h, s, and "m" as minutes next to an
// hour or a second), outside quoted text, escapes, fills, pads and bracketed parts other than
// the elapsed-time brackets [h], [m] and [s].
NumberFormatKind numberFormatKind(QStringView code);

// Whether the code shows any time of day (hours, minutes or seconds).
bool numberFormatShowsTime(QStringView code);

// The code of a built-in number format id; empty text for an id with no built-in code.
QString builtinNumberFormat(int id);

} // namespace qv
