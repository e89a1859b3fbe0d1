#pragma once

// Sorting on every core: the elements are cut into one run per thread, each run sorted on its own,
// then the runs merged pairwise, each merge cut into pieces that several threads write at once
// (each piece finds where it starts in both runs by a binary search along the merge path).
//
// `less` must be a strict total order under which no two elements are equal (break ties on an
// index): the result is then the one sorted order, the same whatever the cuts, and a stable sort's
// order when the tie-break is the elements' first position. Throws RunCancelled soon after `cancel`
// is set.

#include "runtime/parallel_work.h"
#include "runtime/run_context.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qv {

namespace parallel_sort_detail {

// `less` that looks at the cancel flag every 64K comparisons: a long sort of one run stops there.
template <class Less>
struct CancellableLess {
    const Less &less;
    const CancelToken *cancel;
    std::size_t calls = 0;

    template <class T>
    bool operator()(const T &a, const T &b)
    {
        if (cancel && (++calls & 0xFFFF) == 0 && cancel->isCancelled())
            throw RunCancelled();
        return less(a, b);
    }
};

// How many of the first k elements of the merge of a and b come from a.
template <class T, class Less>
std::size_t coRank(std::size_t k, const T *a, std::size_t na, const T *b, std::size_t nb, const Less &less)
{
    std::size_t lo = k > nb ? k - nb : 0;
    std::size_t hi = std::min(k, na);
    while (lo < hi) {
        const std::size_t i = lo + (hi - lo) / 2;
        if (less(a[i], b[k - i - 1]))
            lo = i + 1;
        else
            hi = i;
    }
    return lo;
}

} // namespace parallel_sort_detail

template <class T, class Allocator, class Less>
void parallelSort(std::vector<T, Allocator> &items, const Less &less, const CancelToken *cancel)
{
    using namespace parallel_sort_detail;
    using Items = std::vector<T, Allocator>;
    const std::size_t n = items.size();
    const std::size_t threads = std::size_t(parallelThreads());
    if (!worthSplitting(n) || threads < 2) {
        std::sort(items.begin(), items.end(), CancellableLess<Less>{less, cancel});
        return;
    }
    // Run r holds [bounds[r], bounds[r + 1]).
    std::vector<std::size_t> bounds;
    for (std::size_t r = 0; r <= threads; ++r)
        bounds.push_back(n * r / threads);
    forEachPiece(
        threads,
        [&](std::size_t r) {
            std::sort(items.begin() + std::ptrdiff_t(bounds[r]), items.begin() + std::ptrdiff_t(bounds[r + 1]),
                      CancellableLess<Less>{less, cancel});
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();

    Items spare(n);
    Items *src = &items;
    Items *dst = &spare;
    while (bounds.size() > 2) {
        const std::size_t runs = bounds.size() - 1;
        const std::size_t pairs = (runs + 1) / 2;
        // Enough pieces per merge that every thread has several, each of a few milliseconds' work.
        const std::size_t perPair = std::max<std::size_t>(1, (threads * 4 + pairs - 1) / pairs);
        const std::size_t piecesPerPair = std::max<std::size_t>(perPair, n / pairs / 65536);
        forEachPiece(
            pairs * piecesPerPair,
            [&](std::size_t piece) {
                const std::size_t p = piece / piecesPerPair;
                const std::size_t part = piece % piecesPerPair;
                const std::size_t aBegin = bounds[2 * p];
                const std::size_t aEnd = bounds[2 * p + 1];
                const std::size_t bEnd = 2 * p + 2 < bounds.size() ? bounds[2 * p + 2] : aEnd;
                const std::size_t total = bEnd - aBegin;
                const std::size_t k0 = total * part / piecesPerPair;
                const std::size_t k1 = total * (part + 1) / piecesPerPair;
                const T *a = src->data() + aBegin;
                const T *b = src->data() + aEnd;
                const std::size_t na = aEnd - aBegin;
                const std::size_t nb = bEnd - aEnd;
                const std::size_t i0 = coRank(k0, a, na, b, nb, less);
                const std::size_t i1 = coRank(k1, a, na, b, nb, less);
                std::merge(a + i0, a + i1, b + (k0 - i0), b + (k1 - i1), dst->data() + aBegin + k0, less);
            },
            cancel);
        if (cancel && cancel->isCancelled())
            throw RunCancelled();
        std::vector<std::size_t> merged;
        for (std::size_t r = 0; r < bounds.size(); r += 2)
            merged.push_back(bounds[r]);
        if (merged.back() != n)
            merged.push_back(n);
        bounds = std::move(merged);
        std::swap(src, dst);
    }
    if (src != &items)
        items.swap(*src);
}

} // namespace qv
