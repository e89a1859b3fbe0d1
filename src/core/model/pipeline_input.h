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

// The most input columns a pipeline may have: as many as the widest sheet a workbook can hold
// (16,384 columns, the most an import can give a pipeline).
inline constexpr qsizetype kMaxInputColumns = 16384;

// Why a pipeline of that many input columns cannot be opened (more than kMaxInputColumns).
QString tooManyInputColumnsText(std::size_t columns);

// Throws JsonReadError; more than kMaxInputColumns columns are refused before any is read.
PipelineInput pipelineInputFromJson(const Json &json);
Json pipelineInputToJson(const PipelineInput &input);

} // namespace qv
