/*
 * Interprets workbook cells and date serials: which kind of value a cell stands for, and how a
 * serial converts to calendar fields, to a duration text and back from a day count. Serials are
 * first rounded to whole milliseconds by serialMillis(), so that the kind, the date and the
 * duration agree on where a day or a second begins.
 */
#include "tables/xlsx/xlsx_cell_value.h"

#include "tables/xlsx/xlsx_number_format.h"

#include <cmath>

namespace qv {

namespace {

qint64 serialMillis(double serial)
{
    return qint64(std::llround(serial * 86400000.0));
}

} // namespace

XlsxValueKind xlsxValueKind(const Cell &cell, const Workbook &workbook)
{
    switch (cell.kind) {
    case CellKind::Text:
    case CellKind::Error:
    case CellKind::Empty: return XlsxValueKind::text;
    case CellKind::Boolean: return XlsxValueKind::boolean;
    case CellKind::Number: return cell.integral ? XlsxValueKind::integer : XlsxValueKind::floating;
    case CellKind::DateSerial: {
        const QString &code = workbook.numberFormatOf(cell);
        if (numberFormatKind(code) == NumberFormatKind::Time)
            return XlsxValueKind::timeOfDay;
        // Rounding comes first, so a serial such as 45000.000000001 still counts as a whole day.
        const bool wholeDay = serialMillis(cell.number) % 86400000 == 0;
        return wholeDay && !numberFormatShowsTime(code) ? XlsxValueKind::date : XlsxValueKind::dateTime;
    }
    }
    return XlsxValueKind::text;
}

CivilDateTime serialToCivil(double serial, bool date1904)
{
    const qint64 ms = serialMillis(serial);
    // The day is rounded down so that the time within it is never negative: -0.25 is day -1 at
    // 18:00.
    const qint64 days = floorDiv(ms, 86400000);
    const qint64 inDay = ms - days * 86400000;
    qint64 epochDays; // days from 1970-01-01 to serial 0
    if (date1904) {
        epochDays = daysFromCivil(1904, 1, 1);
    } else if (days >= 1 && days <= 60) {
        // The spreadsheet convention for January and February 1900: serial 1 is 1 January.
        epochDays = daysFromCivil(1899, 12, 31);
    } else {
        epochDays = daysFromCivil(1899, 12, 30);
    }
    CivilDateTime c;
    int month, day;
    civilFromDays(epochDays + days, c.year, month, day);
    c.month = month;
    c.day = day;
    c.hour = inDay / 3600000;
    c.minute = inDay / 60000 % 60;
    c.second = inDay / 1000 % 60;
    c.microsecond = inDay % 1000 * 1000;
    return c;
}

// 1900-01-01 is day -25567, which gives 2 and then serial 1; 1900-03-01 gives 61 and stays 61.
qint64 serialDayOf(qint64 epochDays)
{
    // 25569 days lie between 1899-12-30 and 1970-01-01.
    const qint64 days = epochDays + 25569;
    // Spreadsheets count a 29 February 1900, so they count the days before it from 1899-12-31.
    return days >= 1 && days <= 60 ? days - 1 : days;
}

QString serialDurationText(double serial)
{
    // The sign is taken after rounding, so a tiny negative serial that rounds to zero gets no
    // minus.
    qint64 ms = serialMillis(serial);
    const bool negative = ms < 0;
    if (negative)
        ms = -ms;
    // Hours are not wrapped at 24: serial 1.5 reads "36:00:00.000000".
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    const qint64 micros = ms % 1000 * 1000;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

} // namespace qv
