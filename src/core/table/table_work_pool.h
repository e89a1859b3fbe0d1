#pragma once

#include <QThreadPool>

#include <cstddef>
#include <functional>

namespace qv {

// The pool that a table's heavy work runs on (conversions and the reads behind them, the text
// pool's index), apart from the global pool: the window's painting hands pieces of its images to
// the global pool and waits for them, so work that took every thread there would hold the window
// still.
QThreadPool &tableWorkPool();

// Runs body(k) for every k below count on the calling thread, helped by as many threads of `pool`
// as are free at once: no work is queued, so a thread of that very pool may call it while the
// others are busy. Returns once every body has returned; when one throws, the bodies not yet begun
// are skipped and the first exception is thrown again.
void forEachOnFreeThreads(QThreadPool &pool, std::size_t count, const std::function<void(std::size_t)> &body);

} // namespace qv
