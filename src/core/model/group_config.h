#pragma once

#include "core/model/aggregation.h"
#include "core/model/group_mode.h"
#include "core/model/json.h"
#include "core/model/schema_context.h"
#include "core/model/stage_type.h"

#include <QList>
#include <QStringList>

namespace qv {

// Groups the rows by `byColumns` and aggregates, keeps the first rows of, or expands each group.
struct GroupConfig {
    static constexpr StageType kind = StageType::group;

    QStringList byColumns;
    int limit = 0;       // rows kept per group in topn mode, >= 0
    int expandCount = 0; // rows appended per group in expand mode, >= 0
    GroupMode mode = GroupMode::aggregation;
    QList<Aggregation> aggs;
    bool hasFormula = false; // stored only

    // In aggregation mode the columns become the group columns (in their current order)
    // followed by one column per aggregation; other modes keep the columns.
    void applySchema(SchemaContext &context) const;
    bool validate(const SchemaContext &context) const;
    GroupConfig copy() const;
    bool usesAi() const { return false; }

    bool operator==(const GroupConfig &) const = default;
};

GroupConfig groupConfigFromJson(const Json &json);
Json groupConfigToJson(const GroupConfig &config);

} // namespace qv
