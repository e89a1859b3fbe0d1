#pragma once

#include <cstddef>

namespace qv {

// Memory mapped straight from the system in whole pages, for a large buffer that is filled, copied
// and dropped: it goes back to the system as soon as it is released, where freed heap memory may
// stay with the process, and the pages never written cost no memory. Where the system has no such
// mappings, the heap stands in.
class MappedBuffer {
public:
    MappedBuffer() = default;
    ~MappedBuffer();
    MappedBuffer(const MappedBuffer &) = delete;
    MappedBuffer &operator=(const MappedBuffer &) = delete;
    MappedBuffer(MappedBuffer &&other) noexcept;
    MappedBuffer &operator=(MappedBuffer &&other) noexcept;

    char *data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }

    // Grows to at least `bytes`, more than the capacity now, keeping the first `keep` bytes; the
    // memory may move. Throws std::bad_alloc when the system gives none.
    void grow(std::size_t bytes, std::size_t keep);
    // Gives the memory back; the buffer is empty afterwards.
    void release();

private:
    char *m_data = nullptr;
    std::size_t m_capacity = 0;
};

} // namespace qv
