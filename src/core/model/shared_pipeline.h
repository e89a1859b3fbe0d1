#pragma once

#include "core/model/json.h"
#include "core/model/pipeline.h"
#include "core/model/share_settings.h"

namespace qv {

// A pipeline together with its share settings, as demos and shared-pipeline documents carry them.
struct SharedPipeline {
    Pipeline detail;
    ShareSettings share;

    bool operator==(const SharedPipeline &) const = default;
};

SharedPipeline sharedPipelineFromJson(const Json &json);
Json sharedPipelineToJson(const SharedPipeline &shared);

} // namespace qv
