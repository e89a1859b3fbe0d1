#pragma once

#include "core/datetime/civil_time.h"
#include "core/table/formula_value.h"

#include <QString>

#include <optional>

namespace qv {

// The date-time every format preview shows: 15 March 2024 14:37:52 local time, whose fields all
// differ (an afternoon hour, so 12- and 24-hour fields differ too).
inline constexpr CivilDateTime kPreviewSampleDateTime{2024, 3, 15, 14, 37, 52, 0};
// The sample as microseconds since the epoch, local time.
qint64 previewSampleMicros();

// A date rendered through the spreadsheet code of its date template, as a workbook shows it (CSV and
// JSON cells of date columns, the format previews). Without a date it renders the preview sample. A template field
// without a spreadsheet equivalent gives "ERROR " and the reason instead.
QString formatDateForExport(const QString &dateTemplate, const QString &locale,
                            const std::optional<FormulaDateTime> &date = std::nullopt);

} // namespace qv
