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
// A shared-pipeline document as it arrives (a share link's document, a demo): parsed within
// pipelineDocumentLimits({"detail"}) and read. Throws JsonReadError.
SharedPipeline readSharedPipelineDocument(const QByteArray &bytes);
Json sharedPipelineToJson(const SharedPipeline &shared);

} // namespace qv
