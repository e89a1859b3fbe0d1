#pragma once

#include "core/model/column_definition.h"
#include "core/model/filter_condition.h"
#include "core/model/json.h"

#include <optional>

namespace qv {

// What an update-column stage changes: `column.id` names the existing column, its value source
// gives the new cells; only the rows `filter` selects are updated (none: all rows).
struct ColumnUpdater {
    ColumnDefinition column;
    std::optional<FilterCondition> filter;

    bool operator==(const ColumnUpdater &) const = default;
};

ColumnUpdater columnUpdaterFromJson(const Json &json);
Json columnUpdaterToJson(const ColumnUpdater &updater);

} // namespace qv
