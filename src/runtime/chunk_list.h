#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <stdexcept>
#include <vector>

namespace qv {

// The consecutive chunks of `size` items of a list, the last one shorter, each a view into the list.
// Chunks are made while they are iterated; the list must outlive the iteration and keep its size.
template <typename T>
class ChunkList {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::span<T>;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        iterator(std::span<T> rest, std::size_t size) : m_rest(rest), m_size(size) { }

        std::span<T> operator*() const { return m_rest.first(std::min(m_size, m_rest.size())); }
        iterator &operator++()
        {
            m_rest = m_rest.subspan(std::min(m_size, m_rest.size()));
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        // Iterators of one list meet where the same number of items is left.
        bool operator==(const iterator &other) const { return m_rest.size() == other.m_rest.size(); }

    private:
        std::span<T> m_rest;
        std::size_t m_size = 1;
    };

    ChunkList(std::span<T> list, std::size_t size) : m_list(list), m_size(size) { }

    iterator begin() const { return iterator(m_list, m_size); }
    iterator end() const { return iterator(m_list.subspan(m_list.size()), m_size); }
    // The number of chunks.
    std::size_t size() const { return (m_list.size() + m_size - 1) / m_size; }

private:
    std::span<T> m_list;
    std::size_t m_size;
};

// Throws std::invalid_argument when `size` is 0 or less and the list is not empty; an empty list gives
// no chunk whatever the size.
template <typename T>
ChunkList<T> chunkList(qsizetype size, std::span<T> list)
{
    if (size <= 0) {
        if (!list.empty())
            throw std::invalid_argument("chunkList: the chunk size must be at least 1");
        size = 1;
    }
    return ChunkList<T>(list, std::size_t(size));
}

template <typename T>
ChunkList<T> chunkList(qsizetype size, std::vector<T> &list)
{
    return chunkList(size, std::span<T>(list));
}

template <typename T>
ChunkList<const T> chunkList(qsizetype size, const std::vector<T> &list)
{
    return chunkList(size, std::span<const T>(list));
}

} // namespace qv
