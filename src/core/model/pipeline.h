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
// Throws JsonWriteError when a stage has no configuration, before anything is returned.
Json pipelineToJson(const Pipeline &pipeline);

} // namespace qv
