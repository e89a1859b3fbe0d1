#pragma once

#include <cstddef>

namespace qv {

// Maps in the storage of an array that is filled from the front a few MiB ahead of the filling
// (see prefaultForWriting), so that a capacity reserved on an overestimate costs no memory beyond
// what is filled. Asks for large pages over the whole capacity at once, which takes no memory.
class PrefaultAhead {
public:
    PrefaultAhead(void *data, std::size_t capacityBytes);

    // The array now holds `usedBytes`; maps in the next stretch when the filling comes near it.
    void reached(std::size_t usedBytes)
    {
        if (usedBytes >= m_next)
            advance(usedBytes);
    }

private:
    void advance(std::size_t usedBytes);

    char *m_data;
    std::size_t m_capacity;
    std::size_t m_next = 0; // offset up to which the storage is mapped in, less a margin
};

} // namespace qv
