#pragma once

#include "core/model/column_definition.h"
#include "core/model/json.h"
#include "core/model/schema_context.h"
#include "core/model/stage_type.h"

namespace qv {

// Appends `column` at the end of the table.
struct AddColumnConfig {
    static constexpr StageType kind = StageType::addColumn;

    ColumnDefinition column{QString(), ColumnType::text};
    bool hasFormula = false; // stored only

    void applySchema(SchemaContext &context) const { context.columns.append(column); }
    // Only the name is checked: not the formula, the type or a clash with other names.
    bool validate(const SchemaContext &) const { return !column.name.isEmpty(); }
    AddColumnConfig copy() const;
    bool usesAi() const { return column.usesAi(); }

    bool operator==(const AddColumnConfig &) const = default;
};

AddColumnConfig addColumnConfigFromJson(const Json &json);
Json addColumnConfigToJson(const AddColumnConfig &config);

} // namespace qv
