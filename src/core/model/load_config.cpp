/*
 * Converts the file reading settings to and from JSON, key by key, with the same five keys in both
 * directions.
 */
#include "core/model/load_config.h"

#include "core/model/json_object_reader.h"

namespace qv {

LoadConfig loadConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    LoadConfig c;
    // The upper bound handed to the reader is the int maximum, so the narrowing cast keeps the
    // value.
    c.skipRows = int(r.requiredInteger("skipRows", 0, kIntMax));
    c.skipColumns = int(r.requiredInteger("skipColumns", 0, kIntMax));
    c.includeHeader = r.requiredBool("includeHeader");
    c.sheetName = r.optionalText("sheetName");
    // Unlike the two skip counts, this key has a fallback, 100, the same as the struct's default.
    c.rowCount = int(r.integer("rowCount", 100, 0, kMaxEmptyTableRows));
    return c;
}

Json loadConfigToJson(const LoadConfig &c)
{
    Json j = Json::object();
    j["skipRows"] = c.skipRows;
    j["skipColumns"] = c.skipColumns;
    j["includeHeader"] = c.includeHeader;
    j["sheetName"] = jsonOrNull(c.sheetName);
    j["rowCount"] = c.rowCount;
    return j;
}

} // namespace qv
