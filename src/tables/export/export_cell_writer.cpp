#include "tables/export/export_cell_writer.h"

#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/format/format_renderer.h"
#include "core/format/general_number_format.h"
#include "tables/export/export_cell_format.h"

#include <charconv>
#include <cmath>

namespace qv {

namespace {

// The renderer's own test for the General format: the word itself, in any letter case.
bool isGeneralCode(const QString &code)
{
    return code.size() == 7 && code.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0;
}

void dateCode(const QString &dateTemplate, const QString &locale, std::optional<QString> &code, QString &failure)
{
    QString error;
    code = templateToExcelFormatCode(dateTemplate, locale, &error);
    if (!code)
        failure = QStringLiteral("ERROR ") + error;
}

// A date-time through the spreadsheet code of its template, as formatDateForExport renders it.
void appendDate(ExportTextBuffer &out, const FormulaDateTime &date, const std::optional<QString> &code,
                const QString &failure, bool csv)
{
    QString text;
    if (!code) {
        text = failure;
    } else {
        FormatResult r = formatWithFormatCode(FormatValue::ofEpochMicros(date.micros, date.utc), *code, CellType::date);
        text = r.ok() ? std::move(r.text) : QStringLiteral("ERROR ") + r.error;
    }
    if (csv)
        out.appendCsvField(text);
    else
        out.appendJsonString(text);
}

} // namespace

ExportCellWriter::ExportCellWriter(const ColumnDefinition &column, const ExportColumnConfig &config)
    : m_type(column.type)
{
    switch (m_type) {
    case ColumnType::number:
        m_csvCode = config.format && !config.format->isEmpty() ? *config.format : QStringLiteral("General");
        m_csvGeneral = isGeneralCode(m_csvCode);
        break;
    case ColumnType::date: {
        m_csvTemplate = exportDateTemplate(column, config);
        m_csvLocale = exportDateLocale(column, config);
        dateCode(m_csvTemplate, m_csvLocale, m_csvDateCode, m_csvDateFailure);
        m_jsonTemplate = config.format ? *config.format : column.format;
        if (m_jsonTemplate.isEmpty())
            m_jsonTemplate = kDefaultDateTemplate;
        m_jsonLocale = config.locale ? *config.locale : column.locale;
        dateCode(m_jsonTemplate, m_jsonLocale, m_jsonDateCode, m_jsonDateFailure);
        break;
    }
    case ColumnType::text: break;
    }
}

void ExportCellWriter::appendNumberText(ExportTextBuffer &out, double number, const QString &code, bool general) const
{
    if (general) {
        // General text is digits, sign, point and exponent only: never quoted.
        out.append(generalNumberText(number));
        return;
    }
    const FormatResult r = formatWithFormatCode(FormatValue::ofReal(number), code, CellType::number);
    if (r.ok())
        out.appendCsvField(r.text);
}

bool ExportCellWriter::appendCsv(ExportTextBuffer &out, const FormulaValue &value, QString &error) const
{
    switch (m_type) {
    case ColumnType::text:
        if (value.isText())
            out.appendCsvField(value.asText());
        else
            out.appendCsvField(plainText(value));
        return true;
    case ColumnType::number: {
        if (value.isNumeric()) {
            if (m_csvGeneral) {
                out.append(generalNumberText(value.numericValue()));
                return true;
            }
            const FormatValue v =
                value.isInteger() ? FormatValue::ofInteger(value.asInteger()) : FormatValue::ofReal(value.asReal());
            const FormatResult r = formatWithFormatCode(v, m_csvCode, CellType::number);
            if (!r.ok()) {
                error = r.error;
                return false;
            }
            out.appendCsvField(r.text);
            return true;
        }
        const QString t = plainText(value);
        if (t.isEmpty())
            return true;
        // A number read from text that cannot be rendered gives an empty field.
        if (const std::optional<double> number = readDecimalNumber(t))
            appendNumberText(out, *number, m_csvCode, m_csvGeneral);
        return true;
    }
    case ColumnType::date:
        if (value.isText()) {
            if (parseDateWithFormat(m_csvTemplate, value.asText(), m_csvLocale))
                out.appendCsvField(value.asText());
        } else if (value.isDateTime()) {
            appendDate(out, value.asDateTime(), m_csvDateCode, m_csvDateFailure, true);
        }
        return true;
    }
    return true;
}

bool ExportCellWriter::appendJson(ExportTextBuffer &out, const FormulaValue &value) const
{
    switch (m_type) {
    case ColumnType::text:
        if (value.isText())
            out.appendJsonString(value.asText());
        else
            out.appendJsonString(plainText(value));
        return true;
    case ColumnType::number: {
        char digits[32];
        if (value.isInteger()) {
            const auto r = std::to_chars(digits, digits + sizeof digits, value.asInteger());
            out.append(std::string_view(digits, std::size_t(r.ptr - digits)));
            return true;
        }
        if (!value.isReal()) {
            out.append(std::string_view("null"));
            return true;
        }
        const double v = value.asReal();
        if (!std::isfinite(v))
            return false;
        // The shortest round-trip digits; a whole number keeps ".0" so it reads back as a real.
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        const std::string_view text(digits, std::size_t(r.ptr - digits));
        out.append(text);
        if (text.find_first_of(".e") == std::string_view::npos)
            out.append(std::string_view(".0"));
        return true;
    }
    case ColumnType::date:
        if (value.isText() && parseDateWithFormat(m_jsonTemplate, value.asText(), m_jsonLocale))
            out.appendJsonString(value.asText());
        else if (value.isDateTime())
            appendDate(out, value.asDateTime(), m_jsonDateCode, m_jsonDateFailure, false);
        else
            out.append(std::string_view("null"));
        return true;
    }
    return true;
}

} // namespace qv
