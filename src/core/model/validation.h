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
    QString message = {}; // what to tell the user, where more than "invalid" can be said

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

// A stage without configuration, a saveAs of "" and an id clash are invalid; otherwise the
// configuration's own check.
bool validateStage(const Stage &stage, const SchemaContext &context);
// A column id the stage would make twice in its table, as a message naming the stage and the id:
// a group column named twice, an aggregation id that repeats or is already a column of the table,
// or an added column whose id is already in the table. Such a stage would put cells under the
// wrong column. None when its ids are distinct.
std::optional<QString> stageIdClash(const Stage &stage, const SchemaContext &context);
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
