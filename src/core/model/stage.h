#pragma once

#include "core/model/json.h"
#include "core/model/schema_context.h"
#include "core/model/stage_config.h"
#include "core/model/stage_type.h"

#include <QString>

#include <optional>

namespace qv {

// One step of a pipeline: a header and its typed configuration.
struct Stage {
    QString name;
    QString description;
    std::optional<StageType> type;   // none only while the editor has not chosen a kind
    Json rawConfig = Json::object(); // the configuration as last read
    // The table the result is saved as; none or "__MAIN_TABLE__" means the main table only.
    std::optional<QString> saveAs;
    // With a saved table: false makes the stage work on a copy of the main table (see
    // worksOnCopy); true or none changes the main table too.
    std::optional<bool> applyMain;
    std::optional<StageConfig> config;
    // What the stage sees; set by computeStageContexts, never stored.
    SchemaContext schemaContext;

    bool operator==(const Stage &other) const;
};

// The saved table the stage's result goes to: its saveAs, unless that is none, "" or "__MAIN_TABLE__"
// (the main table only).
std::optional<QString> savedTableName(const Stage &stage);

// Whether the stage works on a copy of the main table, which then stays as it was: a saved table
// other than "" and "__MAIN_TABLE__", and applyMain explicitly false. Validation, the editor's
// stage contexts and the run all decide by this one rule.
bool worksOnCopy(const Stage &stage);

// Throws JsonReadError; the type is required and the configuration is read from rawConfig.
Stage stageFromJson(const Json &json);
// Throws JsonWriteError for a stage without a configuration: such a stage has no stored form.
Json stageToJson(const Stage &stage);

// Sets the stage's type and gives it the default configuration of that kind.
void defaultStageConfig(Stage &stage, StageType type);

// The stage settings' working copy: same header, a copy of the configuration, no rawConfig.
Stage workingCopy(const Stage &stage);

} // namespace qv
