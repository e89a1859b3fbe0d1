/*
 * Converts the settings of one output column to and from JSON. Only "columnId" must be present; a
 * missing "exported" counts as true, and empty optional settings are written as null.
 */
#include "core/model/export_column_config.h"

#include "core/model/json_object_reader.h"

namespace qv {

ExportColumnConfig exportColumnConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    ExportColumnConfig c(r.requiredText("columnId"), r.boolean("exported", true));
    c.format = r.optionalText("format");
    c.locale = r.optionalText("locale");
    // The bounds keep the number within int, so the cast loses nothing.
    if (auto places = r.optionalInteger("maxDecimalPlaces", 0, kIntMax))
        c.maxDecimalPlaces = int(*places);
    return c;
}

Json exportColumnConfigToJson(const ExportColumnConfig &c)
{
    Json j = Json::object();
    j["columnId"] = jsonOf(c.columnId);
    j["exported"] = c.exported;
    j["format"] = jsonOrNull(c.format);
    j["locale"] = jsonOrNull(c.locale);
    j["maxDecimalPlaces"] = jsonOrNull(c.maxDecimalPlaces);
    return j;
}

} // namespace qv
