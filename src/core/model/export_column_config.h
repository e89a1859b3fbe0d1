#pragma once

#include "core/model/json.h"

#include <QString>

#include <optional>

namespace qv {

// The settings of one output column.
struct ExportColumnConfig {
    QString columnId;
    bool exported = true;          // false keeps the entry without writing the column
    std::optional<QString> format; // number format code or date template
    std::optional<QString> locale;
    std::optional<int> maxDecimalPlaces; // stored, copied and written; no output uses it

    explicit ExportColumnConfig(QString id = {}, bool isExported = true) : columnId(std::move(id)), exported(isExported)
    { }

    bool operator==(const ExportColumnConfig &) const = default;
};

ExportColumnConfig exportColumnConfigFromJson(const Json &json);
Json exportColumnConfigToJson(const ExportColumnConfig &config);

} // namespace qv
