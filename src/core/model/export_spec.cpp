/*
 * Converts one export description to and from JSON and resolves the table it reads. The two
 * formula flags are optional, and an unset one is written as null, which keeps it distinct from a
 * stored false.
 */
#include "core/model/export_spec.h"

#include "core/model/json_object_reader.h"
#include "core/model/table_schema.h"

namespace qv {

QString exportTableName(const ExportSpec &spec)
{
    return spec.table.isEmpty() ? mainTableName() : spec.table;
}

ExportSpec exportSpecFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    ExportSpec s(r.requiredText("table"), r.requiredText("format"));
    s.fileName = r.requiredText("fileName");
    s.fileNameFormula = r.optionalBool("fileNameFormula");
    s.sheetName = r.requiredText("sheetName");
    s.sheetNameFormula = r.optionalBool("sheetNameFormula");
    // The list order is the order of the output columns, so reading and writing must both preserve
    // it.
    s.configs = r.list<ExportColumnConfig>(r.requiredArray("configs"), "configs", exportColumnConfigFromJson);
    return s;
}

Json exportSpecToJson(const ExportSpec &s)
{
    Json configs = Json::array();
    for (const auto &c : s.configs)
        configs.push_back(exportColumnConfigToJson(c));
    Json j = Json::object();
    // Written as held: an empty name stays empty in storage and is resolved only by
    // exportTableName().
    j["table"] = jsonOf(s.table);
    j["format"] = jsonOf(s.format);
    j["fileName"] = jsonOf(s.fileName);
    j["fileNameFormula"] = jsonOrNull(s.fileNameFormula);
    j["sheetName"] = jsonOf(s.sheetName);
    j["sheetNameFormula"] = jsonOrNull(s.sheetNameFormula);
    j["configs"] = std::move(configs);
    return j;
}

} // namespace qv
