#pragma once

#include "core/datetime/civil_time.h"
#include "tables/xlsx/workbook.h"

#include <QString>

namespace qv {

// The kind of value a workbook cell stands for once its number format is taken into account:
// serials shown with a date format are dates (with a time when the serial has one or the format
// shows one), serials shown with a time-only format are times of day, error cells read as texts.
enum class XlsxValueKind { dateTime, date, timeOfDay, text, floating, integer, boolean };

// For a cell that has a value.
XlsxValueKind xlsxValueKind(const Cell &cell, const Workbook &workbook);

// The calendar fields of a serial, rounded to the millisecond. In the 1900 system serial 1 is
// 1900-01-01 and serials from 61 on count from 1899-12-30 (the system's phantom 29 February 1900
// is serial 60, read as 1 March); zero and negative serials, which only some writers make, count
// from 1899-12-30 too (0 is 1899-12-30, -1 is 1899-12-29). In the 1904 system serial 0 is 1904-01-01.
CivilDateTime serialToCivil(double serial, bool date1904);

// The whole serial of the calendar day `epochDays` days after 1970-01-01 in the 1900 system, the one
// serialToCivil reads back as that day: days since 1899-12-30, negative before it, except that 1900-01-01
// to 1900-02-28 are 1 to 59 as spreadsheets count them. 1899-12-31 has no serial of its own: it gets 0,
// which reads as 1899-12-30.
qint64 serialDayOf(qint64 epochDays);

// A serial read as a duration: hours, then minutes, seconds and microseconds
// ("1:05:09.000000" for 1 h 5 min 9 s), rounded to the millisecond.
QString serialDurationText(double serial);

} // namespace qv
