/*
 * Reads and writes whole pipeline documents. Raw bytes go through readPipelineDocument, which
 * parses them under item limits and hands the result to pipelineFromJson; that function delegates
 * the input, stages and exports to their own readers. Writing runs the other way through
 * pipelineToJson.
 */
#include "core/model/pipeline.h"

#include "core/model/json_object_reader.h"

#include <QLocale>

namespace qv {

QString tooManyStagesText(std::size_t stages)
{
    // A fixed locale keeps the digit grouping the same on every system, as in "10,000".
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("the pipeline has more than %1 stages (%2), so it cannot be opened")
        .arg(english.toString(qlonglong(kMaxPipelineStages)), english.toString(qulonglong(stages)));
}

std::vector<JsonItemLimit> pipelineDocumentLimits(const std::vector<std::string> &at)
{
    // Each path extends its own copy of the prefix: with "detail" as prefix the limits apply to
    // detail/stages and detail/input/columns.
    std::vector<std::string> stages = at;
    stages.push_back("stages");
    std::vector<std::string> columns = at;
    columns.push_back("input");
    columns.push_back("columns");
    return {
        JsonItemLimit{std::move(stages), std::size_t(kMaxPipelineStages), tooManyStagesText},
        JsonItemLimit{std::move(columns), std::size_t(kMaxInputColumns), tooManyInputColumnsText},
    };
}

Pipeline readPipelineDocument(const QByteArray &bytes)
{
    // The limits never change for a top-level document, so they are built once and reused.
    static const std::vector<JsonItemLimit> limits = pipelineDocumentLimits();
    return pipelineFromJson(parseJsonDocument(bytes, limits));
}

Pipeline pipelineFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    Pipeline p;
    p.uid = r.text("uid");
    p.name = r.requiredText("name");
    p.description = r.requiredText("description");
    p.input = r.nested(r.requiredObject("input"), "input", pipelineInputFromJson);
    const Json &stages = r.requiredArray("stages");
    // Checked here too, since a caller may pass JSON that was not parsed under the limits. It has
    // to precede the list call, which reads the stages.
    if (stages.size() > std::size_t(kMaxPipelineStages))
        throw JsonReadError(QStringLiteral("stages"), tooManyStagesText(stages.size()));
    p.stages = r.list<Stage>(stages, "stages", stageFromJson);
    p.exports = r.list<ExportSpec>(r.requiredArray("exports"), "exports", exportSpecFromJson);
    return p;
}

Json pipelineToJson(const Pipeline &p)
{
    Json stages = Json::array();
    for (qsizetype i = 0; i < p.stages.size(); ++i) {
        try {
            stages.push_back(stageToJson(p.stages[i]));
        } catch (const JsonWriteError &e) {
            // Puts the zero-based position in front of the message, so a failure in the third
            // stage starts with "stages[2]: ".
            throw JsonWriteError(QStringLiteral("stages[%1]: ").arg(i).toStdString() + e.what());
        }
    }
    Json exports = Json::array();
    for (const auto &e : p.exports)
        exports.push_back(exportSpecToJson(e));
    Json j = Json::object();
    j["name"] = jsonOf(p.name);
    j["description"] = jsonOf(p.description);
    j["input"] = pipelineInputToJson(p.input);
    j["stages"] = std::move(stages);
    j["exports"] = std::move(exports);
    return j;
}

} // namespace qv
