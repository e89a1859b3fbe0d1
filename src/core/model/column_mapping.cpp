/*
 * Converts one column mapping to and from JSON: "enable" and "fileIndex" must be present, while
 * "invalidOp" may be missing and is written as null when the mapping has none.
 */
#include "core/model/column_mapping.h"

#include "core/model/json_object_reader.h"

namespace qv {

ColumnMapping columnMappingFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    ColumnMapping m;
    m.enable = r.requiredBool("enable");
    m.fileIndex = int(r.requiredInteger("fileIndex", -1, kIntMax));
    if (r.find("invalidOp"))
        m.invalidOp = r.requiredEnum<InvalidOp>("invalidOp");
    return m;
}

Json columnMappingToJson(const ColumnMapping &m)
{
    Json j = Json::object();
    j["enable"] = m.enable;
    j["fileIndex"] = m.fileIndex;
    j["invalidOp"] = m.invalidOp ? Json(enumNameStd(*m.invalidOp)) : Json(nullptr);
    return j;
}

} // namespace qv
