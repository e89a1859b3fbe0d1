#pragma once

#include "core/model/json.h"
#include "core/model/pipeline.h"

#include <QString>

namespace qv::dev {

// A pipeline file of the subcommands: a pipeline document, or a shared-pipeline document (as the
// demos carry) holding the pipeline under "detail". Parsed within the document limits of both
// forms, so a document past them is refused before anything of it is built.
Json readPipelineFile(const QString &path);
bool isSharedPipelineDocument(const Json &document);
// The pipeline of either form. Throws JsonReadError.
Pipeline pipelineOfDocument(const Json &document);

} // namespace qv::dev
