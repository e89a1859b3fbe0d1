/*
 * Renders a date by first turning its template into a spreadsheet format code and then formatting
 * with that code; a failure in either step comes back as the returned text.
 */
#include "tables/export/format_date_export.h"

#include "core/datetime/date_template.h"
#include "core/format/format_renderer.h"

namespace qv {

qint64 previewSampleMicros()
{
    return civilToMicros(kPreviewSampleDateTime, false).value_or(0);
}

QString formatDateForExport(const QString &dateTemplate, const QString &locale,
                            const std::optional<FormulaDateTime> &date)
{
    QString error;
    const std::optional<QString> code = templateToExcelFormatCode(dateTemplate, locale, &error);
    if (!code)
        return QStringLiteral("ERROR ") + error;
    // The sample goes in as its civil fields, so it does not depend on previewSampleMicros() and
    // its fallback of 0.
    const FormatValue value =
        date ? FormatValue::ofEpochMicros(date->micros, date->utc) : FormatValue::ofDateTime(kPreviewSampleDateTime);
    const FormatResult r = formatWithFormatCode(value, *code, CellType::date);
    if (!r.ok())
        return QStringLiteral("ERROR ") + r.error;
    return r.text;
}

} // namespace qv
