#pragma once

// Sorting on every core, by samples: a sorted sample of the elements gives the bounds of buckets of
// about equal size, every thread sends the elements of its ranges to their buckets, in one pass, and
// then the buckets are sorted side by side, each on its own.
//
// `less` must be a strict total order under which no two elements are equal (break ties on an
// index): the result is then the one sorted order, the same whatever the cuts, and a stable sort's
// order when the tie-break is the elements' first position. Throws RunCancelled soon after `cancel`
// is set.

#include "core/table/zeroed_allocator.h"
#include "runtime/parallel_work.h"
#include "runtime/run_context.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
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

// Where the sample of a sort takes its i-th of m elements among n: one of each stretch of n / m,
// at a place that varies from stretch to stretch, so that no period in the elements meets the stride.
inline std::size_t samplePlace(std::size_t i, std::size_t m, std::size_t n)
{
    const std::size_t begin = i * n / m;
    const std::size_t end = (i + 1) * n / m;
    const std::size_t mixed = (i + 1) * 0x9E3779B97F4A7C15u >> 20;
    return begin + mixed % (end - begin);
}

} // namespace parallel_sort_detail

namespace parallel_sort_detail {

// Whether n elements are sorted on several threads.
inline bool sortsOnSeveralThreads(std::size_t n)
{
    return worthSplitting(n) && parallelThreads() >= 2;
}

// Sorts items[0, n) into spare[0, n) (the elements of items are left moved from).
template <class T, class Less>
void sortInto(T *items, std::size_t n, T *spare, const Less &less, const CancelToken *cancel)
{
    const std::size_t threads = std::size_t(parallelThreads());
    // Eight buckets a thread even out buckets and threads of unequal speed; a sample of sixteen
    // elements a bucket keeps the largest within about a third of the mean.
    constexpr std::size_t kSamplesPerBucket = 16;
    const std::size_t buckets =
        std::clamp<std::size_t>(n / (4 * kSamplesPerBucket), 2, std::min<std::size_t>(threads * 8, 4096));
    const std::size_t samples = buckets * kSamplesPerBucket;
    std::vector<T> splitters;
    {
        std::vector<T> sample;
        sample.reserve(samples);
        for (std::size_t i = 0; i < samples; ++i)
            sample.push_back(items[samplePlace(i, samples, n)]);
        std::sort(sample.begin(), sample.end(), less);
        for (std::size_t b = 1; b < buckets; ++b)
            splitters.push_back(sample[b * kSamplesPerBucket]);
    }
    // Each element's bucket: how many bounds it does not come before.
    const RowRanges ranges = rowRanges(n);
    ZeroedVector<std::uint16_t> bucketOf(n); // untouched until filled
    std::vector<std::vector<std::size_t>> next(ranges.count(), std::vector<std::size_t>(buckets, 0));
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::vector<std::size_t> &counts = next[r];
            for (std::size_t i = ranges.begin(r); i < ranges.end(r); ++i) {
                const auto b = std::uint16_t(std::upper_bound(splitters.begin(), splitters.end(), items[i], less)
                                             - splitters.begin());
                bucketOf[i] = b;
                ++counts[b];
            }
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    // Bucket after bucket, each range's elements of a bucket after those of the ranges before it.
    std::vector<std::size_t> start(buckets + 1, 0);
    std::size_t offset = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        start[b] = offset;
        for (std::size_t r = 0; r < ranges.count(); ++r)
            offset += std::exchange(next[r][b], offset);
    }
    start[buckets] = offset;
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::vector<std::size_t> &at = next[r];
            for (std::size_t i = ranges.begin(r); i < ranges.end(r); ++i)
                spare[at[bucketOf[i]]++] = std::move(items[i]);
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    bucketOf = {};
    forEachPiece(
        buckets,
        [&](std::size_t b) {
            std::sort(spare + start[b], spare + start[b + 1], CancellableLess<Less>{less, cancel});
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
}

} // namespace parallel_sort_detail

template <class T, class Allocator, class Less>
void parallelSort(std::vector<T, Allocator> &items, const Less &less, const CancelToken *cancel)
{
    using namespace parallel_sort_detail;
    if (!sortsOnSeveralThreads(items.size())) {
        std::sort(items.begin(), items.end(), CancellableLess<Less>{less, cancel});
        return;
    }
    std::vector<T, Allocator> spare(items.size());
    sortInto(items.data(), items.size(), spare.data(), less, cancel);
    items.swap(spare);
}

// The same over a stretch of elements, with room of as many beside it.
template <class T, class Less>
void parallelSort(std::span<T> items, std::span<T> spare, const Less &less, const CancelToken *cancel)
{
    using namespace parallel_sort_detail;
    if (!sortsOnSeveralThreads(items.size())) {
        std::sort(items.begin(), items.end(), CancellableLess<Less>{less, cancel});
        return;
    }
    sortInto(items.data(), items.size(), spare.data(), less, cancel);
    forEachRange(
        items.size(),
        [&](std::size_t begin, std::size_t end) {
            std::copy(spare.data() + begin, spare.data() + end, items.data() + begin);
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
}

} // namespace qv
