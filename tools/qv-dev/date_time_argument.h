#pragma once

#include "core/datetime/civil_time.h"

#include <QString>

#include <optional>

namespace qv::dev {

// A date-time given on the command line as "YYYY-MM-DDTHH:MM:SS[.ffffff][Z]".
struct DateTimeArgument {
    CivilDateTime fields; // as written: wall-clock fields of local time, or of UTC with "Z"
    bool utc = false;
    qint64 micros = 0; // the instant the fields stand for
};

// Reads a date-time argument; nothing when the text has another shape or names a date-time that
// does not exist (30 February, hour 24) or lies outside the supported years.
std::optional<DateTimeArgument> readDateTimeArgument(const QString &text);

// What every subcommand says of a date-time argument it cannot read.
QString dateTimeArgumentError(const QString &text);

} // namespace qv::dev
