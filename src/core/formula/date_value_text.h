#pragma once

#include "core/datetime/civil_time.h"

#include <QString>

#include <optional>

namespace qv {

// The kinds of a stored date value, in the order the date value field lists them.
enum class DateValueKind { today, days, weeks, months, exact };
// The first day of a week for the start-of-week form, in the order the field offers them.
enum class WeekStart { saturday, sunday, monday };

// "today", "days", "weeks", "months" or "exact": the word of a kind (the unit of a relative one).
QString dateValueKindName(DateValueKind kind);
// The kind drop-down's text: "today", "days ago/from now", ..., "exact date".
QString dateValueKindLabel(DateValueKind kind);

// What a stored date value text says, as the date value field edits it.
struct DateValueSettings {
    std::optional<DateValueKind> kind;
    int count = 1; // never negative; the direction is `ago`
    bool ago = true;
    bool startOfPeriod = false;
    WeekStart weekStart = WeekStart::monday;
    bool withTime = false;
    QString exactText; // the text an exact value was read from
    bool operator==(const DateValueSettings &) const = default;
};

// Reads a stored text: "" (no kind), "TODAY()", a DATEADD or STARTOF form relative to today, and
// anything else as an exact value.
DateValueSettings readDateValueText(const QString &text);
// The fields of a stored "DATE(y,m,d[,h,mi,s])" text as the DATE function gives them (out-of-range
// fields carry over); none when the text is not that form with 1 to 6 whole numbers.
std::optional<CivilDateTime> exactDateOf(const QString &text);
// The stored text of the settings; an exact value is written from `exact` with three numbers, or
// six with the time. No kind gives "".
QString dateValueText(const DateValueSettings &settings, const CivilDateTime &exact);
// A count as a field or a stored text holds it: digits with an optional "-", clamped to 32 bits;
// none when it is not a whole number.
std::optional<int> readDateCount(const QString &text);

} // namespace qv
