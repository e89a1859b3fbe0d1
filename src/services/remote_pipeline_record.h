#pragma once

#include "core/model/json.h"
#include "core/model/pipeline.h"

#include <QString>

namespace qv {

// One element of the backend's pipeline list: {"id", "uid", "data"}, "data" being the pipeline's
// JSON object.
struct RemotePipelineRecord {
    QString id;
    QString uid;
    Pipeline data;
};

// Throws JsonReadError. The pipeline's id and uid are those of the record, not of "data".
RemotePipelineRecord remotePipelineRecordFromJson(const Json &json);
Json remotePipelineRecordToJson(const RemotePipelineRecord &record);

} // namespace qv
