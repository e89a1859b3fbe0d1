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

Json sharedPipelineToJson(const SharedPipeline &s)
{
    Json j = Json::object();
    j["detail"] = pipelineToJson(s.detail);
    j["share"] = shareSettingsToJson(s.share);
    return j;
}

} // namespace qv
