/*
 * Checks that a list is cut into consecutive pieces of a given size, with nothing lost or
 * reordered.
 */
#include "runtime/chunk_list.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <vector>

namespace qv {
namespace {

TEST(ChunkList, SplitsIntoConsecutiveChunks)
{
    // Twelve items in fives give 5, 5 and 2. With no items there are no chunks, and then even a
    // size of 0 or -1 is accepted.
    struct Case {
        qsizetype size;
        int items;
        std::vector<std::size_t> chunkSizes;
    } cases[] = {
        {5, 12, {5, 5, 2}}, {3, 7, {3, 3, 1}}, {5, 5, {5}}, {5, 1, {1}},
        {1, 3, {1, 1, 1}},  {5, 0, {}},        {0, 0, {}},  {-1, 0, {}},
    };
    for (const Case &c : cases) {
        std::vector<int> list(std::size_t(c.items));
        for (int i = 0; i < c.items; ++i)
            list[std::size_t(i)] = i;
        std::vector<std::size_t> sizes;
        // Joining the chunks again must give the list, which sizes alone would not show.
        std::vector<int> seen;
        for (std::span<int> chunk : chunkList(c.size, list)) {
            sizes.push_back(chunk.size());
            seen.insert(seen.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(sizes, c.chunkSizes) << c.size << " of " << c.items;
        EXPECT_EQ(seen, list) << c.size << " of " << c.items;
    }
    std::vector<int> some{1, 2};
    // The same sizes are refused as soon as there is something to split.
    EXPECT_THROW(chunkList(0, some), std::invalid_argument);
    EXPECT_THROW(chunkList(-3, some), std::invalid_argument);
}

} // namespace
} // namespace qv
