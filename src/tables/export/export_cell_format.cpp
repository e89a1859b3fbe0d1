/*
 * Turns table values into what an export writes: text for CSV, values for JSON and cells with
 * number formats for a workbook. Column values pass through formatCellForCsv, formatCellForJson or
 * valueToExcelCell, which switch on the column's type and differ in what they do with a value that
 * does not fit it. Extra cells take their own path, where cellKind selects between a typed
 * cellValue and an optional plainValue. For those, extraCellToExcelCell and extraCellNumberFormat
 * test the same kind and shown flags, so a change to one usually needs the other. The functions
 * keep no state beyond a few constant strings.
 */
#include "tables/export/export_cell_format.h"

#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/format/format_renderer.h"
#include "tables/export/format_date_export.h"
#include "tables/export/general_number_writer.h"
#include "tables/xlsx/xlsx_cell_value.h"

#include <charconv>
#include <cmath>

namespace qv {

namespace {

const QString &generalCode()
{
    static const QString code = QStringLiteral("General");
    return code;
}

// Expects a numeric value: whatever is not an integer is read as a real. Integers stay integers so
// that large ones are not rounded through a double.
FormatValue numberFormatValue(const FormulaValue &value)
{
    return value.isInteger() ? FormatValue::ofInteger(value.asInteger()) : FormatValue::ofReal(value.asReal());
}

// A date column's text cell is kept only when it reads with the column's template.
bool readsAsDate(const QString &dateTemplate, const QString &text, const QString &locale)
{
    return parseDateWithFormat(dateTemplate, text, locale).has_value();
}

// The shortest decimal without exponent that reads back as `number`: "123", "-4.5", "0.1".
QString shortestDecimal(double number)
{
    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // smallest ones need over 320 characters. 400 holds either with a sign.
    char digits[400];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed);
    return r.ec == std::errc() ? QString::fromLatin1(digits, r.ptr - digits) : QString();
}

// NaN and infinities have no number cell, so they are written as the text of `original`, which is
// passed along for this case only.
Cell numberOrTextCell(double number, const FormulaValue &original)
{
    if (!std::isfinite(number))
        return Cell::makeText(plainText(original));
    return Cell::makeNumber(number);
}

} // namespace

// An empty configured format counts as not set and falls back to the column's, then to the default
// template.
QString exportDateTemplate(const ColumnDefinition &column, const ExportColumnConfig &config)
{
    QString t = config.format && !config.format->isEmpty() ? *config.format : column.format;
    return t.isEmpty() ? kDefaultDateTemplate : t;
}

QString exportDateLocale(const ColumnDefinition &column, const ExportColumnConfig &config)
{
    return config.locale && !config.locale->isEmpty() ? *config.locale : column.locale;
}

// Unlike the date template, a configured "" does not fall back to the column's format: it gives
// "General".
QString exportNumberCode(const ColumnDefinition &column, const ExportColumnConfig &config)
{
    const QString code = config.format ? *config.format : column.format;
    return code.isEmpty() ? generalCode() : code;
}

// Values that do not fit the column's type come out as empty text. The one error returned is a
// format code failing on a numeric value; the same failure on a number read from text gives empty
// text.
Result<QString> formatCellForCsv(const ColumnDefinition &column, const ExportColumnConfig &config,
                                 const FormulaValue &value)
{
    switch (column.type) {
    case ColumnType::date: {
        if (value.isText()) {
            const QString t = exportDateTemplate(column, config);
            return readsAsDate(t, value.asText(), exportDateLocale(column, config)) ? value.asText() : QString();
        }
        if (value.isDateTime())
            return formatDateForExport(exportDateTemplate(column, config), exportDateLocale(column, config),
                                       value.asDateTime());
        return QString();
    }
    case ColumnType::text: return plainText(value);
    case ColumnType::number: {
        // Without a code of its own a number keeps every digit a spreadsheet holds.
        if (!config.format || config.format->isEmpty()) {
            // The column's own format is not consulted here, only the configured one. Text is
            // parsed first, so text that reads as a number is written in the same form as a real
            // number.
            if (value.isNumeric())
                return fullNumberText(value.numericValue());
            const QString t = plainText(value);
            const std::optional<double> number = t.isEmpty() ? std::nullopt : readDecimalNumber(t);
            return number ? fullNumberText(*number) : QString();
        }
        const QString &code = *config.format;
        if (value.isNumeric()) {
            FormatResult r = formatWithFormatCode(numberFormatValue(value), code, CellType::number);
            if (!r.ok())
                return generalFailure(r.error);
            return std::move(r.text);
        }
        const QString t = plainText(value);
        if (t.isEmpty())
            return QString();
        const std::optional<double> number = readDecimalNumber(t);
        if (!number)
            return QString();
        FormatResult r = formatWithFormatCode(FormatValue::ofReal(*number), code, CellType::number);
        return r.ok() ? std::move(r.text) : QString();
    }
    }
    return QString();
}

// Number columns ignore the format code and pass numeric values through unchanged. Other values
// there become empty, without the attempt to parse their text that formatCellForCsv makes.
FormulaValue formatCellForJson(const ColumnDefinition &column, const ExportColumnConfig &config,
                               const FormulaValue &value)
{
    switch (column.type) {
    case ColumnType::date: {
        // Unlike CSV, a configured "" is not replaced by the column's own format here.
        QString t = config.format ? *config.format : column.format;
        if (t.isEmpty())
            t = kDefaultDateTemplate;
        // A configured empty locale is also taken as it is, where exportDateLocale would use the
        // column's.
        const QString locale = config.locale ? *config.locale : column.locale;
        if (value.isText())
            return readsAsDate(t, value.asText(), locale) ? value : FormulaValue();
        if (value.isDateTime())
            return FormulaValue::text(formatDateForExport(t, locale, value.asDateTime()));
        return {};
    }
    case ColumnType::text: return FormulaValue::text(plainText(value));
    case ColumnType::number: return value.isNumeric() ? value : FormulaValue();
    }
    return {};
}

// Whole days plus the fraction of the day: 18:00:00 is 64800 seconds, and 64800 / 86400 adds 0.75.
// Microseconds are not counted, so a caller that wants them adds them itself.
double dateTimeToSerial(const CivilDateTime &f)
{
    const qint64 days = serialDayOf(daysFromCivil(f.year, int(f.month), int(f.day)));
    const double seconds = double(f.hour * 3600 + f.minute * 60 + f.second);
    return double(days) + seconds / 86400.0;
}

// Keeps text that does not fit the column, where the CSV and JSON exports would drop it:
// unreadable numbers stay text, and text in a date column is not checked against the template.
Cell valueToExcelCell(const ColumnDefinition &column, const FormulaValue &value)
{
    switch (column.type) {
    case ColumnType::text: return Cell::makeText(plainText(value));
    case ColumnType::number: {
        if (value.isNumeric())
            return numberOrTextCell(value.numericValue(), value);
        QString t = plainText(value);
        if (t.isEmpty())
            return Cell::makeText(QString());
        // No round-trip test as in extraCellToExcelCell: the column is declared numeric, so
        // "00123" becomes the number 123.
        if (const std::optional<double> number = readDecimalNumber(t); number && std::isfinite(*number))
            return Cell::makeNumber(*number);
        return Cell::makeText(std::move(t));
    }
    case ColumnType::date: {
        if (value.isText())
            return Cell::makeText(value.asText());
        if (value.isDateTime()) {
            CivilDateTime f = microsToCivil(value.asDateTime().micros, value.asDateTime().utc);
            f.microsecond = 0;
            return Cell::makeDateSerial(dateTimeToSerial(f), 0);
        }
        return Cell::makeText(plainText(value));
    }
    }
    return Cell::makeText(plainText(value));
}

// No value means there is no cell to write: an empty cellValue, a missing plainValue or another
// cellKind.
std::optional<Cell> extraCellToExcelCell(const ExtraCell &extra)
{
    if (extra.cellKind == 1) {
        const FormulaValue &v = extra.cellValue;
        switch (v.kind()) {
        case FormulaValue::Kind::empty: return std::nullopt;
        case FormulaValue::Kind::real:
            // A non-finite time falls through to numberOrTextCell and ends as text.
            if (extra.shown == ExtraShown::timeOfDay && std::isfinite(v.asReal()))
                return Cell::makeDateSerial(v.asReal(), 0);
            return numberOrTextCell(v.numericValue(), v);
        case FormulaValue::Kind::integer: return numberOrTextCell(v.numericValue(), v);
        case FormulaValue::Kind::boolean: return Cell::makeBoolean(v.asBoolean());
        case FormulaValue::Kind::dateTime: {
            CivilDateTime f = microsToCivil(v.asDateTime().micros, v.asDateTime().utc);
            // Adds the part of the second that dateTimeToSerial leaves out; 86400e6 is the number
            // of microseconds in a day.
            const double serial = dateTimeToSerial(f) + f.microsecond / 86400e6;
            return Cell::makeDateSerial(serial, 0);
        }
        case FormulaValue::Kind::text: return Cell::makeText(v.asText());
        default: return Cell::makeText(plainText(v));
        }
    }
    if (extra.cellKind == 2) {
        if (!extra.plainValue)
            return std::nullopt;
        // A number only when nothing of the text is lost: "00123", "+49151", "1.50" and a 20-digit
        // id read as numbers but would not read back as the text the file held.
        const QString &text = *extra.plainValue;
        // The number must print back as exactly the same characters. "1.5" passes; "1.50" prints
        // as "1.5" and "1e5" as "100000", so both stay text.
        if (const std::optional<double> number = readDecimalNumber(text);
            number && std::isfinite(*number) && shortestDecimal(*number) == text)
            return Cell::makeNumber(*number);
        return Cell::makeText(text);
    }
    return std::nullopt;
}

// The result points to a static string, so the caller must not free it; null means the cell needs
// no format of its own.
const QString *extraCellNumberFormat(const ExtraCell &extra)
{
    static const QString dateTime = QStringLiteral("yyyy-mm-dd hh:mm:ss");
    static const QString date = QStringLiteral("yyyy-mm-dd");
    static const QString time = QStringLiteral("hh:mm:ss");
    static const QString duration = QStringLiteral("[h]:mm:ss");
    if (extra.cellKind != 1)
        return nullptr;
    const FormulaValue &v = extra.cellValue;
    if (v.isDateTime())
        return extra.shown == ExtraShown::date ? &date : &dateTime;
    // A serial within one day shows as a clock time: 0.75 is 18:00:00. Others need the [h] form,
    // since 1.25 is 30:00:00 and "hh" would wrap it to 06:00:00. Negative values take the duration
    // form too.
    if (extra.shown == ExtraShown::timeOfDay && v.isReal())
        return v.asReal() >= 0 && v.asReal() < 1 ? &time : &duration;
    return nullptr;
}

// A missing plainValue gives an empty value, whereas an empty cellValue goes through
// excelCellToPlainValue and becomes empty text.
FormulaValue extraCellToPlainValue(const ExtraCell &extra)
{
    if (extra.cellKind == 2)
        return extra.plainValue ? FormulaValue::text(*extra.plainValue) : FormulaValue();
    if (extra.cellKind == 1) {
        if (extra.shown == ExtraShown::timeOfDay && extra.cellValue.isReal())
            return FormulaValue::text(serialDurationText(extra.cellValue.asReal()));
        return excelCellToPlainValue(extra.cellValue);
    }
    return {};
}

// Text, booleans and numbers keep their type; the remaining kinds are turned into text.
FormulaValue excelCellToPlainValue(const FormulaValue &cellValue)
{
    switch (cellValue.kind()) {
    case FormulaValue::Kind::empty: return FormulaValue::text(QString());
    case FormulaValue::Kind::dateTime: {
        // The wall-clock fields as a local date-time, whatever zone flag the value carries.
        const FormulaDateTime &dt = cellValue.asDateTime();
        return FormulaValue::text(plainTextOf(FormatValue::ofDateTime(microsToCivil(dt.micros, dt.utc))));
    }
    case FormulaValue::Kind::text:
    case FormulaValue::Kind::boolean:
    case FormulaValue::Kind::real:
    case FormulaValue::Kind::integer: return cellValue;
    default: return FormulaValue::text(plainText(cellValue));
    }
}

} // namespace qv
