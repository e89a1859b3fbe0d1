#pragma once

#include "core/formula/formula_value.h"

#include <QString>

#include <optional>

namespace qv {

// A date rendered through the spreadsheet code of its date template, as a workbook shows it (CSV and
// JSON cells of date columns, the format previews). Without a date it renders the preview sample,
// 15 March 2024 14:37:52 local time, whose fields all differ. A template field without a
// spreadsheet equivalent gives "ERROR " and the reason instead.
QString formatDateForExport(const QString &dateTemplate, const QString &locale,
                            const std::optional<FormulaDateTime> &date = std::nullopt);

} // namespace qv
