/*
 * Reads a pipeline from either document form, telling them apart by their top-level keys.
 */
#include "pipeline_file.h"

#include "command.h"
#include "core/model/shared_pipeline.h"

namespace qv::dev {

Json readPipelineFile(const QString &path)
{
    static const std::vector<JsonItemLimit> limits = [] {
        std::vector<JsonItemLimit> both = pipelineDocumentLimits();
        // The second form's limits are those of a pipeline nested under "detail".
        for (JsonItemLimit &limit : pipelineDocumentLimits({"detail"}))
            both.push_back(std::move(limit));
        return both;
    }();
    return parseJsonDocument(readFileOrThrow(path), limits);
}

bool isSharedPipelineDocument(const Json &document)
{
    // A document with both "detail" and "stages" counts as a plain pipeline.
    return document.is_object() && document.contains("detail") && !document.contains("stages");
}

Pipeline pipelineOfDocument(const Json &document)
{
    return isSharedPipelineDocument(document) ? sharedPipelineFromJson(document).detail : pipelineFromJson(document);
}

} // namespace qv::dev
