#pragma once

#include "core/model/add_column_config.h"
#include "core/model/filter_config.h"
#include "core/model/group_config.h"
#include "core/model/json.h"
#include "core/model/schema_context.h"
#include "core/model/sort_config.h"
#include "core/model/stage_type.h"
#include "core/model/update_column_config.h"

#include <variant>

namespace qv {

// The typed configuration of a stage: a closed set of five kinds, in the order of StageType, so
// `index()` is the kind. Running and editing dispatch on the alternative (std::visit) in the
// runtime and the editors.
using StageConfig = std::variant<FilterConfig, SortConfig, AddColumnConfig, UpdateColumnConfig, GroupConfig>;

StageType stageConfigType(const StageConfig &config);
// The default configuration of a kind, as the editor creates it when a type is chosen.
StageConfig newStageConfig(StageType type);
// Reads the configuration of `type` from a stage's rawConfig.
StageConfig stageConfigFromJson(StageType type, const Json &json);
Json stageConfigToJson(const StageConfig &config);
// The working copy the stage settings edit; hasFormula is true for a filter, false otherwise.
StageConfig copyStageConfig(const StageConfig &config);
void applySchema(const StageConfig &config, SchemaContext &context);
bool validateStageConfig(const StageConfig &config, const SchemaContext &context);
bool usesAi(const StageConfig &config);

} // namespace qv
