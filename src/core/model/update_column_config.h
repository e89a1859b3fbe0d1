#pragma once

#include "core/model/column_updater.h"
#include "core/model/json.h"
#include "core/model/schema_context.h"
#include "core/model/stage_type.h"

namespace qv {

// Rewrites the cells of an existing column; the column keeps its place and definition in the
// schema.
struct UpdateColumnConfig {
    static constexpr StageType kind = StageType::updateColumn;

    ColumnUpdater updater{ColumnDefinition(QString(), ColumnType::text), std::nullopt};
    bool hasFormula = false; // stored only

    void applySchema(SchemaContext &) const { }
    bool validate(const SchemaContext &context) const;
    UpdateColumnConfig copy() const;
    bool usesAi() const { return updater.column.usesAi(); }

    bool operator==(const UpdateColumnConfig &) const = default;
};

UpdateColumnConfig updateColumnConfigFromJson(const Json &json);
Json updateColumnConfigToJson(const UpdateColumnConfig &config);

} // namespace qv
