#include "core/model/pipeline.h"

#include "core/model/json_object_reader.h"

namespace qv {

Pipeline pipelineFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    Pipeline p;
    p.uid = r.text("uid");
    p.name = r.requiredText("name");
    p.description = r.requiredText("description");
    p.input = r.nested(r.requiredObject("input"), "input", pipelineInputFromJson);
    const Json &stages = r.requiredArray("stages");
    if (stages.size() > std::size_t(kMaxPipelineStages))
        throw JsonReadError(QStringLiteral("stages"), QStringLiteral("a pipeline holds at most %1 stages; this one holds %2")
                                                          .arg(kMaxPipelineStages)
                                                          .arg(qulonglong(stages.size())));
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
