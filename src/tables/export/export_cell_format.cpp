#include "tables/export/export_cell_format.h"

#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/format/format_renderer.h"
#include "tables/export/format_date_export.h"

#include <cmath>

namespace qv {

namespace {

const QString &generalCode()
{
    static const QString code = QStringLiteral("General");
    return code;
}

FormatValue numberFormatValue(const FormulaValue &value)
{
    return value.isInteger() ? FormatValue::ofInteger(value.asInteger()) : FormatValue::ofReal(value.asReal());
}

// A date column's text cell is kept only when it reads with the column's template.
bool readsAsDate(const QString &dateTemplate, const QString &text, const QString &locale)
{
    return parseDateWithFormat(dateTemplate, text, locale).has_value();
}

Cell numberOrTextCell(double number, const FormulaValue &original)
{
    if (!std::isfinite(number))
        return Cell::makeText(plainText(original));
    return Cell::makeNumber(number);
}

} // namespace

QString exportDateTemplate(const ColumnDefinition &column, const ExportColumnConfig &config)
{
    QString t = config.format && !config.format->isEmpty() ? *config.format : column.format;
    return t.isEmpty() ? kDefaultDateTemplate : t;
}

QString exportDateLocale(const ColumnDefinition &column, const ExportColumnConfig &config)
{
    return config.locale && !config.locale->isEmpty() ? *config.locale : column.locale;
}

QString exportNumberCode(const ColumnDefinition &column, const ExportColumnConfig &config)
{
    const QString code = config.format ? *config.format : column.format;
    return code.isEmpty() ? generalCode() : code;
}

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
        const QString &code = config.format && !config.format->isEmpty() ? *config.format : generalCode();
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

FormulaValue formatCellForJson(const ColumnDefinition &column, const ExportColumnConfig &config,
                               const FormulaValue &value)
{
    switch (column.type) {
    case ColumnType::date: {
        // Unlike CSV, a configured "" is not replaced by the column's own format here.
        QString t = config.format ? *config.format : column.format;
        if (t.isEmpty())
            t = kDefaultDateTemplate;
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

double dateTimeToSerial(const CivilDateTime &f)
{
    // 25569 days lie between 1899-12-30 and 1970-01-01.
    const double days = double(daysFromCivil(f.year, int(f.month), int(f.day)) + 25569);
    const double seconds = double(f.hour * 3600 + f.minute * 60 + f.second);
    return days + seconds / 86400.0;
}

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

std::optional<Cell> extraCellToExcelCell(const ExtraCell &extra)
{
    if (extra.cellKind == 1) {
        const FormulaValue &v = extra.cellValue;
        switch (v.kind()) {
        case FormulaValue::Kind::empty: return std::nullopt;
        case FormulaValue::Kind::real:
        case FormulaValue::Kind::integer: return numberOrTextCell(v.numericValue(), v);
        case FormulaValue::Kind::boolean: return Cell::makeBoolean(v.asBoolean());
        case FormulaValue::Kind::dateTime: {
            CivilDateTime f = microsToCivil(v.asDateTime().micros, v.asDateTime().utc);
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
        if (const std::optional<double> number = readDecimalNumber(*extra.plainValue); number && std::isfinite(*number))
            return Cell::makeNumber(*number);
        return Cell::makeText(*extra.plainValue);
    }
    return std::nullopt;
}

FormulaValue extraCellToPlainValue(const ExtraCell &extra)
{
    if (extra.cellKind == 2)
        return extra.plainValue ? FormulaValue::text(*extra.plainValue) : FormulaValue();
    if (extra.cellKind == 1)
        return excelCellToPlainValue(extra.cellValue);
    return {};
}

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
