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

// Throws JsonReadError; nothing of a failing document is returned.
Pipeline pipelineFromJson(const Json &json);
// Throws JsonWriteError when a stage has no configuration, before anything is returned.
Json pipelineToJson(const Pipeline &pipeline);

} // namespace qv
