/*
 * Holds one growable block of memory with a single owner; moving hands the block over and leaves
 * the source empty. On Linux the block is an anonymous mapping resized by remapping, elsewhere the
 * same grow and release work on the heap.
 */
#include "tables/memory/mapped_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qv {

MappedBuffer::~MappedBuffer()
{
    release();
}

MappedBuffer::MappedBuffer(MappedBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_capacity(std::exchange(other.m_capacity, 0))
{ }

MappedBuffer &MappedBuffer::operator=(MappedBuffer &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

#if defined(__linux__)

void MappedBuffer::grow(std::size_t bytes, std::size_t keep)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: 5000 bytes with 4096-byte pages become 8192, which is then the
    // capacity.
    const std::size_t size = (bytes + page - 1) / page * page;
    void *mapped = MAP_FAILED;
    if (m_data)
        mapped = mremap(m_data, m_capacity, size, MREMAP_MAYMOVE);
    // Taken on the first growth and when remapping fails, which leaves the old mapping intact to
    // copy from. `keep` must not exceed the old capacity.
    if (mapped == MAP_FAILED) {
        mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        if (m_data) {
            std::memcpy(mapped, m_data, keep);
            munmap(m_data, m_capacity);
        }
    }
    m_data = static_cast<char *>(mapped);
    m_capacity = size;
}

void MappedBuffer::release()
{
    if (m_data)
        munmap(m_data, m_capacity);
    m_data = nullptr;
    m_capacity = 0;
}

#else

void MappedBuffer::grow(std::size_t bytes, std::size_t keep)
{
    (void)keep; // the heap keeps all of the old block
    void *block = std::realloc(m_data, bytes);
    // A failed realloc leaves the old block allocated, and this object still owns it.
    if (!block)
        throw std::bad_alloc();
    m_data = static_cast<char *>(block);
    m_capacity = bytes;
}

void MappedBuffer::release()
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
}

#endif

} // namespace qv
