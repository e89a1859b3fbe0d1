#pragma once

#include "core/formula/formula_context.h"
#include "core/model/pipeline.h"
#include "core/model/stage.h"
#include "tables/export/export_writer.h"
#include "tables/export/run_output.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <limits>
#include <vector>

namespace qv {

class RunContext;
struct RunState;
struct StageProgress;

// Called after each stage with the number of stages finished so far (1 after the first).
using StageDoneCallback = std::function<void(int finishedStages)>;
// Called for an export whose table has no rows when its turn comes: it makes no file, and the
// caller tells the user so.
using EmptyOutputCallback = std::function<void(const ExportSpec &spec)>;
// What the driver calls after a stage: puts the main table back, or does nothing.
using RestoreOperation = std::function<void()>;

// The run's variables typed by the pipeline's variables: a date is the date its formula text
// evaluates to, a number the decimal number its text holds (white space around it allowed; anything
// else, such as a comma decimal, gives no value), a text as it is; every "->wt" entry becomes a
// boolean. Entries of neither kind are dropped. Throws RunError "parse datetime failed" for a date
// that does not evaluate to a date and "invalid" for a with-time flag that is not a boolean.
FormulaVariables typeRunVariables(const Pipeline &pipeline, const FormulaVariables &variables);

// Runs one stage's configuration on the run state. A stage that works on a copy (worksOnCopy) gets
// a snapshot of the main table taken first, and the returned operation restores it; otherwise the
// operation does nothing. Throws RunError for a stage without a configuration.
QCoro::Task<RestoreOperation> runStage(const Stage &stage, RunContext &context, RunState &state,
                                       StageProgress &progress);

// What one run is given. The context, the run state and the progress entries are the caller's and
// must outlive the run's task; the pipeline is the run's own copy.
struct RunRequest {
    RunContext &context;
    RunState &state;
    Pipeline pipeline;
    // One entry per stage, each reported to while its stage runs; none: the progress is not watched.
    std::vector<StageProgress> *progress = nullptr;
    StageDoneCallback onStageDone = {};
    OutputCallback onOutput = {};
    EmptyOutputCallback onEmptyOutput = {};
    TemporaryDirectoryLookup temporaryDirectory = {};
    // Runs the stages only, see runPipeline.
    bool preview = false;
    // The first `stageCount` stages run; all of them by default.
    int stageCount = std::numeric_limits<int>::max();
    // The most rows a sheet of an XLSX output holds, its header included: the format's limit unless
    // a smaller one is asked for.
    qsizetype sheetRowLimit = kMaxSheetRows;
};

// Runs a pipeline over the run state: types the variables, runs the first `stageCount` stages in
// order (each with its entry of `progress`), writes the exports of a saved table right after the stage
// that made it and those of the main table after the last stage, then turns every workbook into an
// "xlsx" output. Each output is reported once through `onOutput`; no file is written until an
// output's `prepare` runs. A preview runs the stages only: it reports and writes nothing, and leaves
// the main table as the last stage it ran left it.
//
// A failed stage ends the run; a failed export does not keep the run's other exports from being
// made and reported (those of later stages and tables included), and the run fails once they are.
// The failure reaches the awaiting caller as the exception that carries its message for the user
// (RunError, ExportError, ...): the first failure, with the message of each later one on a line of
// its own. Before it the run reports the workbooks made so far, as their CSV outputs were (not one
// a failed export left unfinished, such as a sheet past sheetRowLimit). Once the context is
// cancelled, RunCancelled ends the run at the next stage, export or report, whichever comes first.
QCoro::Task<void> runPipeline(RunRequest request);

// What the user is told of an export whose table had no rows: which output, and that no file was
// written.
QString emptyOutputText(const ExportSpec &spec);

// Stages the output's file once: runs `prepare` when the output is not prepared yet, then marks it.
QCoro::Task<void> prepareOutput(RunOutputPtr output);

} // namespace qv
