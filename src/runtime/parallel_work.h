#pragma once

// Spreading an engine's work over the machine's cores, off the window's thread.
//
// A stage hands its heavy work to offThread(), which runs it on a pool thread while the run's
// coroutine waits without blocking the event loop. Inside, forEachPiece() and forEachRange() split
// the work into pieces run by several threads at once, the calling one among them, so a piece never
// waits for a thread that is busy elsewhere. Pieces not begun once the run is cancelled are skipped;
// a piece stays short (a few milliseconds), so that a cancelled stage stops soon after the click.

#include "core/table/run_table.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <functional>

namespace qv {

class CancelToken;
class RunContext;

// Tables below `minRows` rows are worked on the calling thread in one piece: splitting them costs
// more than it saves. Tests lower it to cross the thresholds with small tables.
struct ParallelSettings {
    std::size_t minRows = std::size_t(1) << 15;
    int threads = 0; // 0: one per core
};
ParallelSettings &parallelSettings();

// The threads forEachPiece() uses at most, the calling one included.
int parallelThreads();
// Whether work over `rows` rows is spread at all.
bool worthSplitting(std::size_t rows);

// Runs piece(i) for every i in [0, count), on up to parallelThreads() threads at once, and returns
// once every piece is done or skipped. Pieces not begun once `cancel` is set, or once a piece threw,
// are skipped; the first exception a piece threw is rethrown here.
void forEachPiece(std::size_t count, const std::function<void(std::size_t)> &piece, const CancelToken *cancel);

// A table's runner of column pieces (RunTable::selectRows) through forEachPiece(), never cancelled:
// a table whose columns were only partly moved would lose its rows' cells.
ColumnPieceRunner columnPieceRunner();

// [0, rows) cut into ranges that start at multiples of 64 rows (so that no two ranges share a word of a
// column's bits): range(begin, end) for each, spread as forEachPiece() spreads pieces, or in one
// piece on the calling thread below the threshold.
void forEachRange(std::size_t rows, const std::function<void(std::size_t, std::size_t)> &range,
                  const CancelToken *cancel);

// The number of ranges forEachRange() cuts `rows` rows into, and the bounds of the i-th, for callers
// that keep something per range.
struct RowRanges {
    std::size_t rows = 0;
    std::size_t step = 0;
    std::size_t count() const { return step == 0 ? 0 : (rows + step - 1) / step; }
    std::size_t begin(std::size_t i) const { return i * step; }
    std::size_t end(std::size_t i) const { return i * step + step < rows ? i * step + step : rows; }
};
RowRanges rowRanges(std::size_t rows);

// Runs `work` on a pool thread (on this one when `rows` is below the threshold) and resumes once it is
// done, rethrowing its exception; then throws RunCancelled when the run was cancelled. The work
// always begins, so a stage may hand over the end of a change it must not leave half done. `work` must not
// touch widgets; it may read and write the run's state, which nothing else touches meanwhile.
QCoro::Task<void> offThread(RunContext &context, std::size_t rows, std::function<void()> work);

} // namespace qv
