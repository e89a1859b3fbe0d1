#pragma once

#include "core/format/format_code.h"
#include "core/format/format_value.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace qv {

// Renders a value with a spreadsheet number-format code ("#,##0.00", "0%", "# ?/?",
// "yyyy-mm-dd hh:mm:ss", "[h]:mm", "[$-409]dddd", "[DBNum1]0", "@"). A code or section that cannot
// be rendered gives the value's plain text; the only failure is a date code applied to a number
// that is no serial date-time (not finite, or out of range).
FormatResult formatWithFormatCode(const FormatValue &value, const QString &code, CellType cellType);

// The working state of one render, for callers that render a date section themselves to learn which
// date template and language id a date code stands for.
struct FormatRenderState {
    QList<FormatSection> sections;
    CellType cellType = CellType::number;
    std::optional<CivilDateTime> date;
    int sectionIndex = 0;
    bool isNumeric = false;
    bool useMilliseconds = false;
    double number = 0.0;
    QString amPmMarker;
    QString languageId;
    QString result;
    QString rawText;
    FormatSectionName sectionName = FormatSectionName::Positive;
    QString switchArgument;
    QString currencyText;
    bool negativePrefix = false;
    QString dateTemplate; // the date template built from the section's date tokens
};

// Picks the section a value renders through: (number, section name). Sets the state's negative
// prefix flag for a negative number that has no section of its own.
std::pair<double, FormatSectionName> selectSection(FormatRenderState &state, const FormatValue &value);
// Sets `isNumeric` when the cell type is number or date and the value is a number or a date-time.
void markNumericValue(FormatRenderState &state, const FormatValue &value);

// Renders the state's current section as a date; fills `dateTemplate`, `languageId` and `result`.
FormatResult renderDateTimeSection(FormatRenderState &state);

// Continued-fraction approximation with denominators up to `limit`; the numerator has x's sign.
std::pair<std::int64_t, std::int64_t> approximateFraction(double x, std::int64_t limit);

} // namespace qv
