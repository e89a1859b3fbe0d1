#pragma once

#include "core/formula/formula_context.h"
#include "core/model/column_type.h"
#include "core/model/filter_condition.h"
#include "core/model/filter_config.h"
#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "tables/import/input_source.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class RunContext;
struct RunState;
struct StageProgress;

// The formula of a condition tree. Text values that the formula language cannot write as a literal
// (they hold a double quote or end in a backslash) are passed as the hidden variables in `literals`,
// so every text matches exactly as typed; evaluate with the run's variables plus these.
struct FilterFormula {
    QString text; // without a leading "="
    FormulaVariables literals;
};

// Throws RunError when a leaf's column is not in the main table or a number leaf's value is not a
// number.
FilterFormula conditionToFormula(const FilterCondition &condition, const RunState &state);
FilterFormula filterStageFormula(const FilterConfig &config, const RunState &state);

// The formula of one leaf; literal texts that need it are added to `literals`. "is blank" holds for
// the empty text and for a cell without any value alike ("is not blank" for neither).
QString expandOperatorTemplate(Operator op, const QString &columnId, ColumnType type, const QString &value, bool useVar,
                               bool caseSensitive, FormulaVariables &literals);

// Keeps the rows for which the config's condition evaluates to true (rows whose result is not a
// boolean are dropped); reports progress after every 10th row. Yields to the event loop on the
// context's time slice; a large table is tested on every core off the window's thread instead, and
// reports once when done. The rows are only replaced once every row was tested, so a cancelled or
// failed stage leaves the table as it was.
QCoro::Task<void> runFilterStage(const FilterConfig &config, RunContext &context, RunState &state,
                                 StageProgress &progress);

// The test of the rows that a pipeline's first stage makes, when that stage filters the main table by
// input columns alone (no date), in a way that does not depend on the rows' order: a source may give
// only the rows it keeps (InputSource::takeTestedRows), which the stage then keeps whole. None
// otherwise. The test reads the record's variables as the run will.
std::optional<RowTest> leadingRowTest(const Pipeline &pipeline, const RuntimeRecord &record);

} // namespace qv
