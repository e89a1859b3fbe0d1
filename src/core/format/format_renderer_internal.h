#pragma once

// What the phases of the format renderer share: the compiler (format_renderer_compile.cpp), numbers
// (format_renderer_numbers.cpp), dates (format_renderer_dates.cpp) and the entry that picks the
// section (format_renderer.cpp). Not for use outside src/core/format.

#include "core/datetime/civil_time.h"
#include "core/datetime/padded_number.h"
#include "core/format/format_compiled_code.h"

#include <QString>

namespace qv::format_detail {

// Applies the section's switch argument; false when the switch is one the engine cannot render.
bool applySwitchArgument(const QString &switchArgument, QString &text);

// Renders a number through a compiled number section. Returns false when the section cannot render
// this number (the caller shows the plain text).
bool renderNumber(const NumberPlan &plan, double number, bool negativePrefix, QString &out);

// Renders the plan for one date-time; with `templateOut`, also writes the date template the plan
// stands for (fields as "{::name}", elapsed times as quoted numbers).
void renderDatePlan(const DatePlan &plan, CivilDateTime c, bool useMilliseconds, QString &out, QString *templateOut);

// The failure of a date code applied to a number that is no serial date-time.
QString serialError(double serial);

} // namespace qv::format_detail
