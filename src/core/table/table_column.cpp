#include "core/table/table_column.h"

#include <QtGlobal>

#include <algorithm>
#include <type_traits>

namespace qv {

namespace {

// Odd cells beyond this share of the column (and past a small floor) turn it generic.
constexpr std::size_t kOddFloor = 1024;
constexpr std::size_t kOddShare = 16;

std::size_t wordsFor(std::size_t bits)
{
    return (bits + 63) / 64;
}

} // namespace

TableColumn::TableColumn(Storage storage, bool utc)
{
    choose(storage, utc);
}

TableColumn::Storage TableColumn::storageFor(const FormulaValue &value)
{
    switch (value.kind()) {
    case FormulaValue::Kind::empty: return Storage::none;
    case FormulaValue::Kind::real: return Storage::real;
    case FormulaValue::Kind::integer: return Storage::integer;
    case FormulaValue::Kind::text: return Storage::text;
    case FormulaValue::Kind::boolean: return Storage::boolean;
    case FormulaValue::Kind::dateTime: return Storage::dateTime;
    case FormulaValue::Kind::list:
    case FormulaValue::Kind::map: return Storage::generic;
    }
    return Storage::generic;
}

bool TableColumn::fitsTyped(const FormulaValue &value) const
{
    if (storageFor(value) != m_storage)
        return false;
    return m_storage != Storage::dateTime || value.asDateTime().utc == m_utc;
}

void TableColumn::choose(Storage storage, bool utc)
{
    m_storage = storage;
    m_utc = utc;
    switch (storage) {
    case Storage::real:
    case Storage::integer:
    case Storage::dateTime: m_words.assign(m_size, 0); break;
    case Storage::boolean: m_words.assign(wordsFor(m_size), 0); break;
    case Storage::text: m_ids.assign(m_size, 0); break;
    case Storage::generic: m_generic.assign(m_size, FormulaValue()); break;
    case Storage::none: break;
    }
}

void TableColumn::reserve(std::size_t rows)
{
    m_valid.reserve(wordsFor(rows));
    switch (m_storage) {
    case Storage::real:
    case Storage::integer:
    case Storage::dateTime: m_words.reserve(rows); break;
    case Storage::boolean: m_words.reserve(wordsFor(rows)); break;
    case Storage::text: m_ids.reserve(rows); break;
    case Storage::generic: m_generic.reserve(rows); break;
    case Storage::none: break;
    }
}

void TableColumn::resize(std::size_t rows)
{
    if (rows < m_size) {
        for (auto it = m_odd.begin(); it != m_odd.end();)
            it = it->first >= rows ? m_odd.erase(it) : std::next(it);
        // Bits past the end must read as clear when the column grows again.
        for (std::size_t i = rows; i < std::min(m_size, wordsFor(rows) * 64); ++i) {
            setBit(m_valid, i, false);
            if (!m_blank.empty())
                setBit(m_blank, i, false);
            if (m_storage == Storage::boolean)
                setBit(m_words, i, false);
        }
    }
    m_size = rows;
    m_valid.resize(wordsFor(rows), 0);
    if (!m_blank.empty())
        m_blank.resize(wordsFor(rows), 0);
    switch (m_storage) {
    case Storage::real:
    case Storage::integer:
    case Storage::dateTime: m_words.resize(rows); break; // only the validity bits need clearing
    case Storage::boolean: m_words.resize(wordsFor(rows), 0); break;
    case Storage::text: m_ids.resize(rows); break;
    case Storage::generic: m_generic.resize(rows); break;
    case Storage::none: break;
    }
}

void TableColumn::set(std::size_t row, const FormulaValue &value, StringPool &pool)
{
    Q_ASSERT(row < m_size);
    if (m_storage == Storage::none && !value.isEmpty())
        choose(storageFor(value), value.isDateTime() && value.asDateTime().utc);
    if (m_storage == Storage::generic) {
        m_generic[row] = value;
        return;
    }
    if (!m_odd.empty())
        m_odd.erase(row);
    if (!m_blank.empty())
        setBit(m_blank, row, false);
    if (value.isEmpty()) {
        setBit(m_valid, row, false);
        return;
    }
    if (!fitsTyped(value)) {
        setBit(m_valid, row, false);
        if (value.isText() && value.asText().isEmpty()) {
            if (m_blank.empty())
                m_blank.assign(wordsFor(m_size), 0);
            setBit(m_blank, row, true);
            return;
        }
        m_odd.insert_or_assign(row, value);
        if (m_odd.size() > kOddFloor && m_odd.size() > m_size / kOddShare)
            makeGeneric(pool);
        return;
    }
    setBit(m_valid, row, true);
    switch (m_storage) {
    case Storage::real: m_words[row] = std::bit_cast<std::uint64_t>(value.asReal()); break;
    case Storage::integer: m_words[row] = std::uint64_t(value.asInteger()); break;
    case Storage::dateTime: m_words[row] = std::uint64_t(value.asDateTime().micros); break;
    case Storage::boolean: setBit(m_words, row, value.asBoolean()); break;
    case Storage::text: m_ids[row] = pool.intern(value.asText()); break;
    case Storage::none:
    case Storage::generic: break;
    }
}

void TableColumn::setBlank(std::size_t row)
{
    Q_ASSERT(row < m_size);
    if (m_storage == Storage::generic) {
        m_generic[row] = FormulaValue::text(QString());
        return;
    }
    if (!m_odd.empty())
        m_odd.erase(row);
    setBit(m_valid, row, false);
    if (m_blank.empty())
        m_blank.assign(wordsFor(m_size), 0);
    setBit(m_blank, row, true);
}

void TableColumn::makeGeneric(const StringPool &pool)
{
    std::vector<FormulaValue> cells(m_size);
    for (std::size_t r = 0; r < m_size; ++r)
        cells[r] = get(r, pool);
    m_storage = Storage::generic;
    m_valid = {};
    m_blank = {};
    m_words = {};
    m_ids = {};
    m_odd = {};
    m_generic = std::move(cells);
}

void TableColumn::pushReal(double v)
{
    if (m_storage == Storage::none && m_size == 0)
        choose(Storage::real, false);
    if (m_storage != Storage::real) {
        StringPool unused; // a real needs no pool
        push(FormulaValue::real(v), unused);
        return;
    }
    m_words.push_back(std::bit_cast<std::uint64_t>(v));
    if ((m_size & 63) == 0)
        m_valid.push_back(0);
    setBit(m_valid, m_size, true);
    ++m_size;
}

void TableColumn::pushDateTime(std::int64_t micros, bool utc)
{
    if (m_storage == Storage::none && m_size == 0)
        choose(Storage::dateTime, utc);
    if (m_storage != Storage::dateTime || m_utc != utc) {
        StringPool unused;
        push(FormulaValue::dateTime(micros, utc), unused);
        return;
    }
    m_words.push_back(std::uint64_t(micros));
    if ((m_size & 63) == 0)
        m_valid.push_back(0);
    setBit(m_valid, m_size, true);
    ++m_size;
}

void TableColumn::pushBlank()
{
    if (m_storage == Storage::text) {
        pushText(0);
        return;
    }
    StringPool unused; // the empty text is not interned outside a text column
    push(FormulaValue::text(QString()), unused);
}

void TableColumn::pushText(std::uint32_t id)
{
    if (m_storage == Storage::none && m_size == 0)
        choose(Storage::text, false);
    Q_ASSERT(m_storage == Storage::text);
    m_ids.push_back(id);
    if ((m_size & 63) == 0)
        m_valid.push_back(0);
    setBit(m_valid, m_size, true);
    ++m_size;
}

namespace {

// Output rows per range of a gather done side by side: a multiple of 64, so that no two ranges share
// a word of the validity bits.
constexpr std::size_t kGatherRangeRows = std::size_t(1) << 16;

// Rows [begin, end) of a list of rows, for moveCells and forEachRow.
struct RowSpan {
    std::span<const std::uint32_t> rows;
    std::size_t begin, end;
};

std::size_t rowsIn(std::span<const std::uint32_t> rows)
{
    return rows.size();
}

template <class F>
void forEachRow(std::span<const std::uint32_t> rows, F &&f)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        f(i, std::size_t(rows[i]));
}

template <class F>
void forEachRow(const RowSpan &span, F &&f)
{
    for (std::size_t i = span.begin; i < span.end; ++i)
        f(i, std::size_t(span.rows[i]));
}

// Whether a pass over `rows` comes to the end of the n rows it moves: a span of a list may stop short.
template <class Rows>
bool reachesEnd(const Rows &, std::size_t)
{
    return true;
}
bool reachesEnd(const RowSpan &span, std::size_t n)
{
    return span.end == n;
}

// Moves the cells at `rows` (a list, marks, or a span of a list) to `to` (which may be the column
// itself: rows rise and row i of them was row r >= i, so every read is at or after the writes
// before it) in one pass: the validity and blank bits of each 64 kept rows gather in a word stored
// once it is whole, when every bit still to be read lies in a later word; `cell(i, r)` moves the
// typed slot. A span starts at a multiple of 64, so it writes whole words of its own.
template <class Rows, class Bits, class Cell>
void moveCells(const Rows &rows, std::size_t n, const Bits &valid, const Bits &blank, Bits &toValid, Bits &toBlank,
               Cell cell)
{
    const bool blanks = !blank.empty();
    std::uint64_t validWord = 0;
    std::uint64_t blankWord = 0;
    forEachRow(rows, [&](std::size_t i, std::size_t r) {
        const unsigned from = unsigned(r & 63);
        validWord |= ((valid[r >> 6] >> from) & 1) << (i & 63);
        if (blanks)
            blankWord |= ((blank[r >> 6] >> from) & 1) << (i & 63);
        cell(i, r);
        if ((i & 63) == 63) {
            toValid[i >> 6] = validWord;
            validWord = 0;
            if (blanks) {
                toBlank[i >> 6] = blankWord;
                blankWord = 0;
            }
        }
    });
    if ((n & 63) && reachesEnd(rows, n)) { // bits past the end read as clear
        toValid[n >> 6] = validWord;
        if (blanks)
            toBlank[n >> 6] = blankWord;
    }
}

// Runs body(span) over the whole list, or over ranges of it through `runner` when there is one and
// the list is long enough.
template <class Rows, class Body>
void inSpans(const Rows &rows, std::size_t n, const PieceRunner &runner, Body &&body)
{
    if constexpr (std::is_same_v<Rows, std::span<const std::uint32_t>>) {
        if (runner && n > 2 * kGatherRangeRows) {
            const std::size_t pieces = (n + kGatherRangeRows - 1) / kGatherRangeRows;
            runner(pieces, [&](std::size_t p) {
                body(RowSpan{rows, p * kGatherRangeRows, std::min(n, (p + 1) * kGatherRangeRows)});
            });
            return;
        }
        body(RowSpan{rows, 0, n});
    } else {
        (void)runner;
        body(rows);
    }
}

} // namespace

template <class Rows>
TableColumn TableColumn::gatheredBy(const Rows &rows, const PieceRunner &runner) const
{
    TableColumn out;
    out.m_storage = m_storage;
    out.m_utc = m_utc;
    const std::size_t n = rowsIn(rows);
    out.m_size = n;
    if (m_storage == Storage::generic) {
        out.m_generic.resize(n);
        inSpans(rows, n, runner, [&](const auto &span) {
            forEachRow(span, [&](std::size_t i, std::size_t r) { out.m_generic[i] = m_generic[r]; });
        });
        return out;
    }
    out.m_valid.resize(wordsFor(n), 0);
    if (!m_blank.empty())
        out.m_blank.resize(wordsFor(n), 0);
    auto gather = [&](auto cell) {
        inSpans(rows, n, runner,
                [&](const auto &span) { moveCells(span, n, m_valid, m_blank, out.m_valid, out.m_blank, cell); });
    };
    switch (m_storage) {
    case Storage::real:
    case Storage::integer:
    case Storage::dateTime:
        out.m_words.resize(n);
        gather([&](std::size_t i, std::size_t r) { out.m_words[i] = m_words[r]; });
        break;
    case Storage::boolean:
        out.m_words.resize(wordsFor(n), 0);
        gather([&](std::size_t i, std::size_t r) {
            if (bit(m_words, r))
                out.m_words[i >> 6] |= std::uint64_t(1) << (i & 63);
        });
        break;
    case Storage::text:
        out.m_ids.resize(n);
        gather([&](std::size_t i, std::size_t r) { out.m_ids[i] = m_ids[r]; });
        break;
    case Storage::none: gather([](std::size_t, std::size_t) {}); break;
    case Storage::generic: break;
    }
    if (!m_odd.empty())
        forEachRow(rows, [&](std::size_t i, std::size_t r) {
            if (const auto it = m_odd.find(r); it != m_odd.end())
                out.m_odd.emplace(i, it->second);
        });
    return out;
}

TableColumn TableColumn::gathered(std::span<const std::uint32_t> rows, const PieceRunner &runner) const
{
    return gatheredBy(rows, runner);
}

TableColumn TableColumn::gathered(const RowMarks &rows) const
{
    Q_ASSERT(rows.rows() == m_size);
    return gatheredBy(rows, {});
}

template <class Rows>
void TableColumn::keepBy(const Rows &rows)
{
    // In place, in rising order (see moveCells); the arrays keep their room, so nothing is allocated.
    const std::size_t n = rowsIn(rows);
    if (m_storage == Storage::generic) {
        forEachRow(rows, [&](std::size_t i, std::size_t r) {
            if (r != i)
                m_generic[i] = std::move(m_generic[r]);
        });
        m_generic.resize(n);
        m_size = n;
        return;
    }
    auto keep = [&](auto cell) { moveCells(rows, n, m_valid, m_blank, m_valid, m_blank, cell); };
    switch (m_storage) {
    case Storage::real:
    case Storage::integer:
    case Storage::dateTime:
        keep([&](std::size_t i, std::size_t r) { m_words[i] = m_words[r]; });
        m_words.resize(n);
        break;
    case Storage::boolean: {
        std::uint64_t word = 0;
        keep([&](std::size_t i, std::size_t r) {
            word |= ((m_words[r >> 6] >> (r & 63)) & 1) << (i & 63);
            if ((i & 63) == 63) {
                m_words[i >> 6] = word;
                word = 0;
            }
        });
        if (n & 63)
            m_words[n >> 6] = word;
        m_words.resize(wordsFor(n));
        break;
    }
    case Storage::text:
        keep([&](std::size_t i, std::size_t r) { m_ids[i] = m_ids[r]; });
        m_ids.resize(n);
        break;
    case Storage::none: keep([](std::size_t, std::size_t) {}); break;
    case Storage::generic: break;
    }
    m_valid.resize(wordsFor(n));
    if (!m_blank.empty())
        m_blank.resize(wordsFor(n));
    // The room behind the kept cells was written before: given back, it takes no memory until the
    // column grows into it again.
    const auto giveBackTail = [](auto &array) {
        releaseWholePages(array.data() + array.size(), (array.capacity() - array.size()) * sizeof(array[0]));
    };
    giveBackTail(m_valid);
    giveBackTail(m_blank);
    giveBackTail(m_words);
    giveBackTail(m_ids);
    if (!m_odd.empty()) {
        // The map's own nodes take their new rows, in rising order beside the kept rows.
        using Node = decltype(m_odd)::node_type;
        std::vector<Node> nodes;
        nodes.reserve(m_odd.size());
        while (!m_odd.empty())
            nodes.push_back(m_odd.extract(m_odd.begin()));
        std::sort(nodes.begin(), nodes.end(), [](const Node &a, const Node &b) { return a.key() < b.key(); });
        std::size_t next = 0;
        forEachRow(rows, [&](std::size_t i, std::size_t r) {
            while (next < nodes.size() && nodes[next].key() < r)
                ++next; // a dropped row's cell: freed with `nodes`
            if (next < nodes.size() && nodes[next].key() == r) {
                nodes[next].key() = i;
                m_odd.insert(std::move(nodes[next++]));
            }
        });
    }
    m_size = n;
}

void TableColumn::keepRows(const std::vector<std::uint32_t> &rows)
{
    keepBy(rows);
}

void TableColumn::keepRows(const RowMarks &rows)
{
    Q_ASSERT(rows.rows() == m_size);
    keepBy(rows);
}

void TableColumn::append(const TableColumn &other, const StringPool &otherPool, StringPool &pool,
                         const std::vector<std::uint32_t> *idMap)
{
    const std::size_t base = m_size;
    const std::size_t n = other.m_size;
    const bool sameKind = other.m_storage == Storage::none || m_storage == Storage::none
        || (other.m_storage == m_storage && other.m_utc == m_utc);
    if (m_storage == Storage::none && other.m_storage != Storage::none)
        choose(other.m_storage, other.m_utc);
    if (!sameKind || m_storage == Storage::generic || m_storage == Storage::boolean) {
        reserve(base + n);
        for (std::size_t r = 0; r < n; ++r)
            push(other.get(r, otherPool), pool);
        return;
    }
    resize(base + n);
    if (other.m_storage != Storage::none) {
        for (std::size_t r = 0; r < n; ++r) {
            if (!bit(other.m_valid, r))
                continue;
            const std::size_t to = base + r;
            setBit(m_valid, to, true);
            if (m_storage == Storage::text)
                m_ids[to] = idMap ? (*idMap)[other.m_ids[r]] : other.m_ids[r];
            else
                m_words[to] = other.m_words[r];
        }
    }
    if (!other.m_blank.empty()) {
        if (m_blank.empty())
            m_blank.assign(wordsFor(m_size), 0);
        for (std::size_t r = 0; r < n; ++r)
            if (bit(other.m_blank, r))
                setBit(m_blank, base + r, true);
    }
    for (const auto &[r, value] : other.m_odd)
        set(base + r, value, pool);
}

} // namespace qv
