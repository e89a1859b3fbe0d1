#pragma once

#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "core/model/schema_context.h"
#include "tables/import/input_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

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

} // namespace qv
