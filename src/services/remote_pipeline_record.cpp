/*
 * Converts one element of the backend's pipeline list to and from JSON, with the pipeline nested
 * under "data".
 */
#include "services/remote_pipeline_record.h"

#include "core/model/json_object_reader.h"

namespace qv {

RemotePipelineRecord remotePipelineRecordFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    RemotePipelineRecord record;
    record.id = r.requiredText("id");
    record.uid = r.requiredText("uid");
    record.data = r.nested(r.requiredObject("data"), "data", pipelineFromJson);
    // Set after the parse, replacing any ids it left, so that later updates of this pipeline go to
    // the listed record.
    record.data.id = record.id;
    record.data.uid = record.uid;
    return record;
}

Json remotePipelineRecordToJson(const RemotePipelineRecord &record)
{
    Json j = Json::object();
    j["id"] = jsonOf(record.id);
    j["uid"] = jsonOf(record.uid);
    j["data"] = pipelineToJson(record.data);
    return j;
}

} // namespace qv
