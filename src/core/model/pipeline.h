#pragma once

#include "core/model/export_spec.h"
#include "core/model/json.h"
#include "core/model/pipeline_input.h"
#include "core/model/stage.h"

#include <QList>
#include <QString>

namespace qv {

// A pipeline document. `id` and `uid` belong to the store: `id` is never read or written here,
// `uid` is read when present and never written.
struct Pipeline {
    QString id;
    QString uid;
    QString name;
    QString description;
    PipelineInput input;
    QList<Stage> stages; // applied in list order
    QList<ExportSpec> exports;

    bool operator==(const Pipeline &) const = default;
};

// The most stages a pipeline document may hold. Far more than anyone builds in the editor; a
// document past it is refused before it is read, as its checks and runs would never end.
inline constexpr qsizetype kMaxPipelineStages = 10000;

// Throws JsonReadError; nothing of a failing document is returned. A document of more than
// kMaxPipelineStages stages, or of more input columns than kMaxInputColumns, is refused before
// any of them is read.
Pipeline pipelineFromJson(const Json &json);

// Why a pipeline of that many stages cannot be opened (more than kMaxPipelineStages).
QString tooManyStagesText(std::size_t stages);

// The stage and input-column limits of a pipeline that sits under `at` in its document (member
// names from the top, JsonItemLimit::kAnyItem for each item of a list; none for a pipeline
// document itself), for parseJsonDocument: a document past them is refused from its bytes, before
// anything of it is built.
std::vector<JsonItemLimit> pipelineDocumentLimits(const std::vector<std::string> &at = {});

// A pipeline document as it arrives (a file, the local store): parsed within
// pipelineDocumentLimits() and read. Throws JsonReadError.
Pipeline readPipelineDocument(const QByteArray &bytes);
// Throws JsonWriteError when a stage has no configuration, before anything is returned.
Json pipelineToJson(const Pipeline &pipeline);

} // namespace qv
