#pragma once

#include "runtime/run_state.h"
#include "tables/import/input_source.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qv {

// The rows a result table shows, read one cell at a time as their page is fetched.
class ResultRows {
public:
    virtual ~ResultRows() = default;
    virtual qsizetype rowCount() const = 0;
    virtual qsizetype columnCount() const = 0;
    // The cell's text form: "null" for a missing value.
    virtual QString cellText(qsizetype row, qsizetype column) const = 0;
};

// The run table after a tested stage, taken over from the state (its rows are moved, never
// copied): one column per entry of the column map.
std::unique_ptr<ResultRows> stageTestRows(RunState &&state);
// The names of the state's columns in position order.
QStringList stageTestHeaders(const RunState &state);

// An output read back: the source's data rows after its load settings, as display texts.
std::unique_ptr<ResultRows> sourceRows(std::shared_ptr<const InputSource> source);

} // namespace qv
