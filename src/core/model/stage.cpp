/*
 * Compares, reads, writes and copies stages, and decides where a stage's result goes. Reading
 * keeps the raw configuration beside the typed one parsed from it. Writing uses only the typed
 * one, so a change made to rawConfig alone is not stored.
 */
#include "core/model/stage.h"

#include "core/model/json_object_reader.h"

namespace qv {

bool Stage::operator==(const Stage &o) const
{
    // The schema context is editor state, not part of the record.
    return name == o.name && description == o.description && type == o.type && rawConfig == o.rawConfig
        && saveAs == o.saveAs && applyMain == o.applyMain && config == o.config;
}

std::optional<QString> savedTableName(const Stage &stage)
{
    if (!stage.saveAs || stage.saveAs->isEmpty() || *stage.saveAs == mainTableName())
        return std::nullopt;
    return stage.saveAs;
}

bool worksOnCopy(const Stage &stage)
{
    // Presence is tested before the value, so none counts as true: saveAs "T" with applyMain false
    // works on a copy, with applyMain none it does not.
    return savedTableName(stage) && stage.applyMain && !*stage.applyMain;
}

Stage stageFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    Stage s;
    const StageType type = r.requiredEnum<StageType>("type");
    s.type = type;
    s.name = r.requiredText("name");
    s.description = r.requiredText("description");
    s.saveAs = r.optionalText("saveAs");
    s.applyMain = r.optionalBool("applyMain");
    s.rawConfig = r.requiredObject("rawConfig");
    // The type must be read before this, since it selects the parser for rawConfig.
    s.config = r.nested(s.rawConfig, "rawConfig", [type](const Json &j) { return stageConfigFromJson(type, j); });
    return s;
}

Json stageToJson(const Stage &s)
{
    if (!s.config)
        throw JsonWriteError(QStringLiteral("stage \"%1\" has no configuration").arg(s.name).toStdString());
    Json j = Json::object();
    j["name"] = jsonOf(s.name);
    j["description"] = jsonOf(s.description);
    // A configuration's kind is its type; a stage whose type was never set still writes the kind.
    j["type"] = enumNameStd(stageConfigType(*s.config));
    j["rawConfig"] = stageConfigToJson(*s.config);
    j["saveAs"] = jsonOrNull(s.saveAs);
    j["applyMain"] = jsonOrNull(s.applyMain);
    return j;
}

void defaultStageConfig(Stage &stage, StageType type)
{
    // Type and configuration are set together, because stageToJson writes the configuration's kind
    // and ignores the type field.
    stage.type = type;
    stage.config = newStageConfig(type);
}

Stage workingCopy(const Stage &stage)
{
    Stage c;
    c.name = stage.name;
    c.description = stage.description;
    c.type = stage.type;
    c.saveAs = stage.saveAs;
    c.applyMain = stage.applyMain;
    // The configuration's copy may reset hasFormula and rawConfig stays an empty object, so the
    // result need not equal its source.
    if (stage.config)
        c.config = copyStageConfig(*stage.config);
    c.schemaContext = stage.schemaContext;
    return c;
}

} // namespace qv
