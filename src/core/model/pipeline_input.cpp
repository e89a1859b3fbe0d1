#include "core/model/pipeline_input.h"

#include "core/model/json_object_reader.h"

namespace qv {

PipelineInput pipelineInputFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    PipelineInput in;
    in.columns = r.list<ColumnDefinition>(r.requiredArray("columns"), "columns", columnFromJson);
    in.variables = r.list<ColumnDefinition>(r.requiredArray("variables"), "variables", columnFromJson);
    in.keepUnmapped = r.boolean("keepUnmapped", false);
    return in;
}

Json pipelineInputToJson(const PipelineInput &in)
{
    Json columns = Json::array();
    for (const auto &c : in.columns)
        columns.push_back(columnToJson(c));
    Json variables = Json::array();
    for (const auto &v : in.variables)
        variables.push_back(columnToJson(v));
    Json j = Json::object();
    j["columns"] = std::move(columns);
    j["variables"] = std::move(variables);
    j["keepUnmapped"] = in.keepUnmapped;
    return j;
}

} // namespace qv
