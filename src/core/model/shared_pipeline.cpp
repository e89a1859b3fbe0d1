/*
 * Reads and writes a pipeline bundled with its share settings, leaving each half to its own
 * converter.
 */
#include "core/model/shared_pipeline.h"

#include "core/model/json_object_reader.h"

namespace qv {

SharedPipeline sharedPipelineFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    SharedPipeline s;
    s.detail = r.nested(r.requiredObject("detail"), "detail", pipelineFromJson);
    s.share = r.nested(r.requiredObject("share"), "share", shareSettingsFromJson);
    return s;
}

SharedPipeline readSharedPipelineDocument(const QByteArray &bytes)
{
    // The pipeline sits one level down, so its limits are anchored at "detail"; without that
    // prefix they would point at top-level keys this document does not use.
    static const std::vector<JsonItemLimit> limits = pipelineDocumentLimits({"detail"});
    return sharedPipelineFromJson(parseJsonDocument(bytes, limits));
}

Json sharedPipelineToJson(const SharedPipeline &s)
{
    Json j = Json::object();
    j["detail"] = pipelineToJson(s.detail);
    j["share"] = shareSettingsToJson(s.share);
    return j;
}

} // namespace qv
