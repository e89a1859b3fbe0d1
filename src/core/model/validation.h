#pragma once

#include "core/model/aggregation.h"
#include "core/model/export_spec.h"
#include "core/model/filter_condition.h"
#include "core/model/pipeline.h"
#include "core/model/schema_context.h"
#include "core/model/stage.h"

#include <optional>

namespace qv {

// Static checks of a pipeline: column ids, column types, operators and names, never data.

// Where a pipeline first fails: a stage or an output, counted from 0.
struct ValidationFailure {
    enum class Part { stage, output };
    Part part;
    qsizetype index;

    bool operator==(const ValidationFailure &) const = default;
};

// The context validation starts from: the pipeline's input columns and variables, and one table
// "__MAIN_TABLE__" holding the input columns.
SchemaContext validationContext(const Pipeline &pipeline);

// Walks the stages in order (each validated against what reaches it; a stage that works on a copy
// leaves the main table's columns alone; a saved table joins the context), then checks every
// export against the final context. Returns the first failure, or none.
std::optional<ValidationFailure> firstValidationFailure(const Pipeline &pipeline, SchemaContext context);
bool validatePipeline(const Pipeline &pipeline, SchemaContext context);
bool validatePipeline(const Pipeline &pipeline);

// A stage without configuration and a saveAs of "" are invalid; otherwise the configuration's
// own check.
bool validateStage(const Stage &stage, const SchemaContext &context);
// Every column configuration (exported or not) must name a column of the export's table, and
// that table must exist in the context.
bool validateExport(const ExportSpec &spec, const SchemaContext &context);
bool validateFilterCondition(const FilterCondition &condition, const SchemaContext &context);
bool validateAggregation(const Aggregation &aggregation, const SchemaContext &context);

// The editor's walk, the same as validation's: stores in each stage's schemaContext what reaches
// it and returns the final context, whose tables end with "__MAIN_TABLE__" holding the final
// columns; outputs are validated and edited against it. Stages without a configuration change
// nothing.
SchemaContext computeStageContexts(QList<Stage> &stages, const SchemaContext &start);
SchemaContext computeStageContexts(Pipeline &pipeline, AppSession *session = nullptr, bool wideLayout = false);

} // namespace qv
