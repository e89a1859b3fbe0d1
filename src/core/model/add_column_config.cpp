/*
 * Copies the settings of an added column and converts them to and from JSON, leaving the column
 * itself to the column functions.
 */
#include "core/model/add_column_config.h"

#include "core/model/json_object_reader.h"

namespace qv {

AddColumnConfig AddColumnConfig::copy() const
{
    AddColumnConfig c;
    c.column = copyColumn(column);
    // The flag is not carried over, so a copy of a config that has it set compares unequal.
    c.hasFormula = false;
    return c;
}

AddColumnConfig addColumnConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    AddColumnConfig c;
    c.column = r.nested(r.requiredObject("column"), "column", columnFromJson);
    c.hasFormula = r.requiredBool("hasFormula");
    return c;
}

Json addColumnConfigToJson(const AddColumnConfig &c)
{
    Json j = Json::object();
    j["column"] = columnToJson(c.column);
    j["hasFormula"] = c.hasFormula;
    return j;
}

} // namespace qv
