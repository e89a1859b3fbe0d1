#pragma once

#include "core/table/table_row.h"
#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "core/model/schema_context.h"
#include "tables/import/input_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

struct RunState;

// The data stage tests run on, chosen by a first test and kept by the editor until its banner is
// closed, the tab changes or another pipeline is selected.
struct TestInput {
    RuntimeRecord record; // prepare-only
    std::shared_ptr<InputSource> source;
    QString name;                       // the loaded file's name, or "Empty"
    std::shared_ptr<RunState> runState; // of the latest test run; none before
};

using TestInputHandler = std::function<QCoro::Task<void>(std::shared_ptr<TestInput>)>;

// "Test" of a stage card: runs the pipeline up to the stage at `index` on the test input (asking
// for one first when there is none, and handing it to `onTestInput`) and shows the result.
QCoro::Task<void> testStage(QWidget *context, std::shared_ptr<Pipeline> pipeline, SchemaContext stageContext, int index,
                            std::shared_ptr<TestInput> testInput, TestInputHandler onTestInput);

// The record a new test input starts from: no skipped rows or columns, the header row included, no
// sheet, 100 rows for an empty table, no mappings or variable values; prepare-only.
RuntimeRecord newTestInputRecord();

// Lets the user choose a source and collect its load settings, mapping and variable values on the
// run wizard's pages (nothing is saved, no run dialog opens); when the last page's "Next" was
// pressed, awaits `onChosen` with the new test input. Leaving a page with Cancel chooses nothing.
QCoro::Task<void> chooseTestInput(QWidget *context, std::shared_ptr<Pipeline> pipeline, SchemaContext stageContext,
                                  TestInputHandler onChosen);

// Runs the stages 0 to `index` on rows made anew from the test input's source, in the run dialog's
// preview, and gives the table the run left. Nothing when the run failed or was cancelled. Throws
// ImportError when a value does not convert under a stop action (no dialog opens then).
QCoro::Task<std::optional<RunTable>> runStageTest(std::shared_ptr<TestInput> testInput, QWidget *context,
                                                               SchemaContext stageContext, int index,
                                                               std::shared_ptr<Pipeline> pipeline);

} // namespace qv
