#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// A set of a table's rows, one bit a row (row r is bit r % 64 of word r / 64): a filter's verdicts,
// an eighth of a byte a row whatever share of the rows it keeps.
class RowMarks {
public:
    explicit RowMarks(std::size_t rows) : m_rows(rows), m_words((rows + 63) / 64, 0) { }

    void mark(std::size_t row) { m_words[row >> 6] |= std::uint64_t(1) << (row & 63); }
    // Rows 64 * word + k for each bit k of `bits`. Threads may mark words of their own side by side:
    // nothing else is written.
    void markWord(std::size_t word, std::uint64_t bits) { m_words[word] |= bits; }
    std::size_t rows() const { return m_rows; }
    bool marked(std::size_t row) const { return (m_words[row >> 6] >> (row & 63)) & 1; }
    void unmark(std::size_t row) { m_words[row >> 6] &= ~(std::uint64_t(1) << (row & 63)); }
    // The rows marked, counted from the words (a pass over one bit per row).
    std::size_t count() const
    {
        std::size_t n = 0;
        for (const std::uint64_t word : m_words)
            n += std::size_t(std::popcount(word));
        return n;
    }
    // f(i, row) for the marked rows in rising order, i counting them from 0.
    template <class F>
    void forEach(F &&f) const
    {
        std::size_t i = 0;
        for (std::size_t w = 0; w < m_words.size(); ++w)
            for (std::uint64_t bits = m_words[w]; bits; bits &= bits - 1)
                f(i++, w * 64 + std::size_t(std::countr_zero(bits)));
    }

private:
    std::size_t m_rows;
    std::vector<std::uint64_t> m_words;
};

// The rows to keep or gather: f(i, row) for each, i counting them from 0.
template <class F>
inline void forEachRow(const std::vector<std::uint32_t> &rows, F &&f)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        f(i, std::size_t(rows[i]));
}

template <class F>
inline void forEachRow(const RowMarks &rows, F &&f)
{
    rows.forEach(f);
}

inline std::size_t rowsIn(const std::vector<std::uint32_t> &rows)
{
    return rows.size();
}

inline std::size_t rowsIn(const RowMarks &rows)
{
    return rows.count();
}

} // namespace qv
