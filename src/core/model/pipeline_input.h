#pragma once

#include "core/model/column_definition.h"
#include "core/model/json.h"

#include <QList>

namespace qv {

// The input side of a pipeline: a run table starts with exactly `columns`, in this order.
struct PipelineInput {
    QList<ColumnDefinition> columns;
    QList<ColumnDefinition> variables;
    bool keepUnmapped = false; // file columns no input column takes travel to the outputs

    bool operator==(const PipelineInput &) const = default;
};

PipelineInput pipelineInputFromJson(const Json &json);
Json pipelineInputToJson(const PipelineInput &input);

} // namespace qv
