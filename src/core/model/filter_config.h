#pragma once

#include "core/model/filter_condition.h"
#include "core/model/json.h"
#include "core/model/schema_context.h"
#include "core/model/stage_type.h"

namespace qv {

// Keeps the rows that the condition tree selects.
struct FilterConfig {
    static constexpr StageType kind = StageType::filter;

    FilterCondition condition{true}; // the root, normally a group
    bool hasFormula = true;          // stored only

    void applySchema(SchemaContext &) const { }
    bool validate(const SchemaContext &context) const;
    // A deep copy; a copied filter always has hasFormula true.
    FilterConfig copy() const;
    bool usesAi() const { return false; }

    bool operator==(const FilterConfig &) const = default;
};

FilterConfig filterConfigFromJson(const Json &json);
Json filterConfigToJson(const FilterConfig &config);

} // namespace qv
