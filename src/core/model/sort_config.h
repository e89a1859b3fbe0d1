#pragma once

#include "core/model/json.h"
#include "core/model/schema_context.h"
#include "core/model/sort_condition.h"
#include "core/model/stage_type.h"

#include <QList>

namespace qv {

// Sorts the rows by the conditions, compared in list order.
struct SortConfig {
    static constexpr StageType kind = StageType::sort;

    bool hasFormula = false; // stored only
    QList<SortCondition> conditions;

    void applySchema(SchemaContext &) const { }
    bool validate(const SchemaContext &context) const;
    SortConfig copy() const;
    bool usesAi() const { return false; }

    bool operator==(const SortConfig &) const = default;
};

SortConfig sortConfigFromJson(const Json &json);
// Written with hasFormula before conditions, unlike every other configuration.
Json sortConfigToJson(const SortConfig &config);

} // namespace qv
