#pragma once

#include "core/model/json.h"
#include "core/model/share_settings.h"

#include <QString>

#include <optional>

namespace qv {

// How an input file is read.
struct LoadConfig {
    int skipRows = 0;                 // rows dropped from the top before the header row
    int skipColumns = 0;              // columns dropped from the left of every row
    bool includeHeader = true;        // the first remaining row names the columns
    std::optional<QString> sheetName; // the worksheet of a workbook
    int rowCount = 100;               // rows of an empty-table run

    bool operator==(const LoadConfig &) const = default;
};

// Throws JsonReadError. Negative counts read as 0; the row count is kept within 0..1,000,000.
LoadConfig loadConfigFromJson(const Json &json);
Json loadConfigToJson(const LoadConfig &config);

} // namespace qv
