/*
 * Converts a pipeline's input columns and variables to and from JSON. Both lists hold the same
 * kind of record and share one column reader and writer, but only the columns have a limit on
 * their number.
 */
#include "core/model/pipeline_input.h"

#include "core/model/json_object_reader.h"

#include <QLocale>

namespace qv {

QString tooManyInputColumnsText(std::size_t columns)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("the pipeline has more than %1 input columns (%2), so it cannot be opened")
        .arg(english.toString(qlonglong(kMaxInputColumns)), english.toString(qulonglong(columns)));
}

PipelineInput pipelineInputFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    PipelineInput in;
    const Json &columns = r.requiredArray("columns");
    // Compares the array's size before any column is converted; exactly 16,384 columns still pass.
    // The error path is relative to this record, and the enclosing reader knows the outer key.
    if (columns.size() > std::size_t(kMaxInputColumns))
        throw JsonReadError(QStringLiteral("columns"), tooManyInputColumnsText(columns.size()));
    in.columns = r.list<ColumnDefinition>(columns, "columns", columnFromJson);
    in.variables = r.list<ColumnDefinition>(r.requiredArray("variables"), "variables", columnFromJson);
    // Read with a fallback of false, whereas both lists are required.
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
