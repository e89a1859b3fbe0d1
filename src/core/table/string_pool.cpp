#include "core/table/string_pool.h"

#include "core/table/table_work_pool.h"

#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstring>
#include <numeric>

namespace qv {

namespace {

// Blocks grow from a few KiB (the many small tables of a run) to this.
constexpr std::size_t kFirstBlockBytes = 4096;
constexpr std::size_t kMaxBlockBytes = std::size_t(1) << 20;

std::uint64_t load64(const char *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// A hash of a stored text: eight bytes at a time, then a final mix.
std::uint64_t storedHash(const char *p, std::size_t n, bool wide)
{
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (std::uint64_t(n) << 1 | std::uint64_t(wide)) * k;
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ load64(p)) * k;
        h ^= h >> 29;
    }
    if (n) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, p, n);
        h = (h ^ tail) * k;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

bool isAsciiBytes(const char *p, std::size_t n)
{
    std::uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8)
        any |= load64(p);
    for (; n; ++p, --n)
        any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080ull) == 0;
}

// The header of a stored text and where its bytes start.
using StoredText = StringPool::StoredBytes;

StoredText readStored(const char *at)
{
    return StringPool::storedAt(at);
}

} // namespace

namespace {

// The most of the index's slots that may be taken (out of 8) before it grows.
constexpr std::size_t kLoadEighths = 6;

std::uint32_t hashBits(std::uint64_t hash)
{
    return std::uint32_t(hash >> 32);
}

} // namespace

QString utf8Text(QUtf8StringView bytes)
{
    if (bytes.size() < 3 || std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) != 0)
        return bytes.toString();
    QStringDecoder keepingMark(QStringConverter::Utf8,
                               QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return keepingMark(QByteArrayView(bytes.data(), bytes.size()));
}

StringPool::StringPool()
{
    m_slots.assign(16, 0);
    addId(nullptr); // the empty text
}

StringPool::~StringPool() = default;

void StringPool::clear()
{
    m_blocks.clear();
    m_appended.clear();
    m_sealed = false;
    m_indexed = true;
    m_repeats.clear();
    m_blockTotal = 0;
    m_free = nullptr;
    m_freeLeft = 0;
    m_blockBytes = 0;
    m_ids.clear();
    m_count = 0;
    m_slots.assign(16, 0);
    addId(nullptr);
}

char *StringPool::allocate(std::size_t bytes)
{
    if (bytes > m_freeLeft) {
        m_blockBytes = std::min(kMaxBlockBytes, m_blockBytes ? m_blockBytes * 2 : kFirstBlockBytes);
        const std::size_t size = std::max(m_blockBytes, bytes);
        char *block = static_cast<char *>(std::malloc(size));
        if (!block)
            throw std::bad_alloc();
        m_blocks.emplace_back(block);
        m_blockTotal += size;
        m_free = m_blocks.back().get();
        m_freeLeft = size;
    }
    char *at = m_free;
    m_free += bytes;
    m_freeLeft -= bytes;
    return at;
}

void StringPool::addId(const char *at)
{
    // Segments never move once full, so the table grows without copying more than one segment.
    if ((m_count & kIdMask) == 0) {
        m_ids.emplace_back();
        if (m_count > 0)
            m_ids.back().reserve(std::size_t(kIdMask) + 1);
    }
    m_ids.back().push_back(at);
    ++m_count;
}

std::uint32_t StringPool::find(const char *bytes, std::size_t size, bool wide, std::uint32_t hash32,
                               std::size_t &slot) const
{
    const std::size_t count = m_slots.size();
    std::size_t i = slotOf(hash32);
    while (const std::uint64_t taken = m_slots[i]) {
        if (std::uint32_t(taken >> 32) == hash32) {
            const auto id = std::uint32_t(taken) - 1;
            if (const char *at = entry(id)) {
                const StoredText held = readStored(at);
                if (held.size == size && held.wide == wide && std::memcmp(held.bytes, bytes, size) == 0)
                    return id;
            }
        }
        if (++i == count)
            i = 0;
    }
    slot = i;
    return kAbsent;
}

std::uint32_t StringPool::insertAt(const char *at, std::uint32_t hash32, std::size_t slot)
{
    const std::uint32_t id = m_count;
    addId(at);
    m_slots[slot] = std::uint64_t(hash32) << 32 | (std::uint64_t(id) + 1);
    if (std::size_t(m_count) * 8 > m_slots.size() * kLoadEighths)
        rehash(m_slots.size() * 2);
    return id;
}

std::uint32_t StringPool::internStored(const char *bytes, std::size_t size, bool wide, std::uint64_t hash)
{
    Q_ASSERT(!m_sealed && m_appended.empty());
    if (size == 0)
        return 0; // the one empty text
    ensureIndexed();
    const std::uint32_t h = hashBits(hash);
    std::size_t slot = 0;
    if (const std::uint32_t id = find(bytes, size, wide, h, slot); id != kAbsent)
        return id;
    const std::uint64_t header = std::uint64_t(wide ? size / 2 : size) << 1 | std::uint64_t(wide);
    std::size_t headerBytes = 1;
    while (header >> (7 * headerBytes))
        ++headerBytes;
    char *at = allocate(headerBytes + size);
    std::uint64_t v = header;
    for (std::size_t b = 0; b < headerBytes; ++b, v >>= 7)
        at[b] = char((v & 0x7F) | (b + 1 < headerBytes ? 0x80 : 0));
    if (size)
        std::memcpy(at + headerBytes, bytes, size);
    return insertAt(at, h, slot);
}

std::uint32_t StringPool::intern(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const std::size_t n = std::size_t(text.size());
    bool narrow = true;
    for (std::size_t k = 0; k < n && narrow; ++k)
        narrow = units[k] < 0x100;
    if (!narrow) {
        const char *bytes = reinterpret_cast<const char *>(units);
        return internStored(bytes, 2 * n, true, storedHash(bytes, 2 * n, true));
    }
    QVarLengthArray<char, 256> latin1;
    latin1.resize(qsizetype(n));
    for (std::size_t k = 0; k < n; ++k)
        latin1[qsizetype(k)] = char(units[k]);
    return internStored(latin1.data(), n, false, storedHash(latin1.data(), n, false));
}

std::uint32_t StringPool::internUtf8(QUtf8StringView text)
{
    const char *bytes = text.data();
    const std::size_t n = std::size_t(text.size());
    if (n == 0)
        return 0;
    if (isAsciiBytes(bytes, n)) // ASCII is its own one-byte form
        return internStored(bytes, n, false, storedHash(bytes, n, false));
    return intern(utf8Text(text));
}

QString StringPool::text(std::uint32_t id) const
{
    const char *at = entry(id);
    if (!at)
        return QString();
    const StoredText t = readStored(at);
    if (!t.wide)
        return QString::fromLatin1(t.bytes, qsizetype(t.size));
    QString out(qsizetype(t.size / 2), Qt::Uninitialized);
    std::memcpy(out.data(), t.bytes, t.size);
    return out;
}

void StringPool::rehash(std::size_t slotCount)
{
    // The stored hash bits place every text again without reading it.
    decltype(m_slots) grown;
    grown.resize(slotCount); // zeros, from the allocator
    for (const std::uint64_t slot : m_slots) {
        if (!slot)
            continue;
        std::size_t i = std::size_t((std::uint64_t(slot >> 32) * slotCount) >> 32);
        while (grown[i])
            if (++i == slotCount)
                i = 0;
        grown[i] = slot;
    }
    m_slots = std::move(grown);
}

void StringPool::reserveBytes(std::size_t bytes)
{
    if (!m_blocks.empty() || bytes < (std::size_t(64) << 10))
        return;
    char *block = mapPages(bytes);
    if (!block)
        return;
    m_blocks.emplace_back(block, FreeBlock{bytes});
    m_blockTotal += bytes;
    m_blockBytes = kMaxBlockBytes; // what overflows it goes into heap blocks of the largest size
    m_free = block;
    m_freeLeft = bytes;
}

void StringPool::reserve(std::size_t texts)
{
    ensureIndexed();
    if (m_ids.size() == 1 && m_ids.back().capacity() < std::min(texts, std::size_t(kIdMask) + 1))
        m_ids.back().reserve(std::min(texts, std::size_t(kIdMask) + 1));
    const std::size_t slotCount = texts * 8 / kLoadEighths + 1;
    if (slotCount > m_slots.size())
        rehash(slotCount);
}

std::vector<std::uint32_t> StringPool::absorb(const StringPool &other)
{
    std::vector<std::uint32_t> map(other.m_count);
    for (std::uint32_t id = 1; id < other.m_count; ++id) {
        const StoredText t = readStored(other.entry(id));
        map[id] = internStored(t.bytes, t.size, t.wide, storedHash(t.bytes, t.size, t.wide));
    }
    return map;
}

std::vector<std::uint32_t> StringPool::absorb(StringPool &&other)
{
    // Taking the blocks keeps the bytes of the texts that are here already as dead weight, so they
    // are only taken where most of the texts are new (a column of distinct texts, such as times).
    // Texts picked evenly over the pool tell.
    ensureIndexed();
    const std::uint32_t n = other.m_count;
    const std::uint32_t sample = std::min<std::uint32_t>(n > 0 ? n - 1 : 0, 256);
    std::uint32_t fresh = 0;
    for (std::uint32_t k = 0; k < sample; ++k) {
        const std::uint32_t id = 1 + std::uint32_t(std::uint64_t(k) * (n - 1) / sample);
        const StoredText t = readStored(other.entry(id));
        std::size_t slot = 0;
        if (find(t.bytes, t.size, t.wide, hashBits(storedHash(t.bytes, t.size, t.wide)), slot) == kAbsent)
            ++fresh;
    }
    if (sample == 0 || fresh * 4 < sample * 3) {
        std::vector<std::uint32_t> map = absorb(static_cast<const StringPool &>(other));
        other.clear();
        return map;
    }
    std::vector<std::uint32_t> map(n);
    // Hashes a stretch ahead, with their index slots asked for early: the index is far larger than
    // the caches, and the texts are new, so nearly every probe would otherwise wait for memory.
    constexpr std::uint32_t kAhead = 16;
    std::uint32_t hashes[kAhead];
    for (std::uint32_t first = 1; first < n; first += kAhead) {
        const std::uint32_t last = std::min(n, first + kAhead);
        for (std::uint32_t id = first; id < last; ++id) {
            const StoredText t = readStored(other.entry(id));
            hashes[id - first] = hashBits(storedHash(t.bytes, t.size, t.wide));
            __builtin_prefetch(&m_slots[slotOf(hashes[id - first])]);
        }
        for (std::uint32_t id = first; id < last; ++id) {
            const char *at = other.entry(id);
            const StoredText t = readStored(at);
            std::size_t slot = 0;
            const std::uint32_t h = hashes[id - first];
            const std::uint32_t found = find(t.bytes, t.size, t.wide, h, slot);
            map[id] = found != kAbsent ? found : insertAt(at, h, slot);
        }
    }
    for (Block &block : other.m_blocks)
        m_blocks.push_back(std::move(block));
    m_blockTotal += other.m_blockTotal;
    other.clear();
    return map;
}

namespace {

// The block at `p` cut to its first `bytes`, maybe moved; null (and `p` as it was) on failure.
[[gnu::noinline]] char *shrunkBlock(char *p, std::size_t bytes)
{
    return static_cast<char *>(std::realloc(p, bytes));
}

} // namespace

void StringPool::seal()
{
    if (m_sealed)
        return;
    m_sealed = true;
    decltype(m_slots)().swap(m_slots);
    if (!m_blocks.empty() && m_freeLeft > 0) {
        // Blocks double as they fill, so the last one is often half empty: as many bytes as the
        // texts themselves over a conversion's many ranges. Shrinking it may move it; its texts are
        // the last ones interned.
        char *const base = m_blocks.back().get();
        const auto from = reinterpret_cast<std::uintptr_t>(base);
        const std::size_t used = std::size_t(m_free - base);
        if (std::size_t &mapped = m_blocks.back().get_deleter().mappedBytes) {
            const std::size_t kept = shrinkMapping(base, mapped, used);
            m_blockTotal -= mapped - kept;
            mapped = kept;
        } else if (used == 0) {
            m_blockTotal -= m_freeLeft;
            m_blocks.pop_back();
        } else if (char *moved = shrunkBlock(base, used)) {
            (void)m_blocks.back().release(); // now `moved`
            m_blocks.back().reset(moved);
            m_blockTotal -= m_freeLeft;
            for (std::uint32_t id = m_count; reinterpret_cast<std::uintptr_t>(moved) != from && id-- > 1;) {
                const char *&at = m_ids[id >> kIdShift][id & kIdMask];
                const auto offset = reinterpret_cast<std::uintptr_t>(at) - from;
                if (offset >= used)
                    break;
                at = moved + offset;
            }
        }
    }
    m_free = nullptr;
    m_freeLeft = 0;
}

std::uint32_t StringPool::appendSealed(StringPool &&part)
{
    Q_ASSERT(part.m_appended.empty());
    part.seal();
    const std::uint32_t first = m_count;
    for (std::uint32_t id = 1; id < part.m_count; ++id)
        addId(part.entry(id));
    if (part.m_count > 1)
        m_appended.push_back(Appended{first, part.m_count - 1, std::move(part.m_blocks), part.m_blockTotal});
    part.clear();
    return first;
}

void StringPool::rebuildIndex()
{
    decltype(m_slots) fresh;
    fresh.resize(std::size_t(m_count) * 8 / kLoadEighths + 16); // zeros, from the allocator
    m_slots = std::move(fresh);
    const std::size_t count = m_slots.size();
    constexpr std::uint32_t kChunk = 1u << 16;
    const auto place = [&](std::size_t chunk) {
        const auto begin = std::uint32_t(chunk) * kChunk;
        const std::uint32_t end = std::min(m_count, begin + kChunk);
        for (std::uint32_t id = begin; id < end; ++id) {
            const char *at = entry(id);
            if (!at || isRepeat(id))
                continue;
            // The pool holds each text once but for repeats, which stay out: a thread only has to
            // take a free slot, by a compare and swap, as others take theirs.
            const StoredText t = readStored(at);
            const std::uint32_t h = hashBits(storedHash(t.bytes, t.size, t.wide));
            const std::uint64_t mine = std::uint64_t(h) << 32 | (std::uint64_t(id) + 1);
            for (std::size_t i = slotOf(h);; i = i + 1 == count ? 0 : i + 1) {
                std::uint64_t free = 0;
                if (std::atomic_ref<std::uint64_t>(m_slots[i]).compare_exchange_strong(free, mine,
                                                                                        std::memory_order_relaxed))
                    break;
            }
        }
    };
    const std::size_t chunks = (std::size_t(m_count) + kChunk - 1) / kChunk;
    // Built again on first use, where no runner is at hand: on the free threads of the tables' pool
    // beside this one, which may be one of that pool's.
    if (chunks > 4)
        forEachOnFreeThreads(tableWorkPool(), chunks, place);
    else
        for (std::size_t c = 0; c < chunks; ++c)
            place(c);
    // Only a whole index counts: one whose room could not be had is tried again on the next use.
    m_indexed = true;
}

std::size_t StringPool::repeatsIn(std::uint32_t begin, std::uint32_t end) const
{
    std::size_t n = 0;
    for (std::uint32_t id = begin; id < end;) {
        if ((id & 63) == 0 && end - id >= 64) {
            if (std::size_t(id >> 6) < m_repeats.size())
                n += std::size_t(std::popcount(m_repeats[id >> 6]));
            id += 64;
        } else {
            n += isRepeat(id) ? 1 : 0;
            ++id;
        }
    }
    return n;
}

void StringPool::FirstIds::fill(std::uint32_t begin, std::uint32_t end, std::vector<std::uint32_t> &out) const
{
    out.resize(end - begin);
    for (std::uint32_t id = begin; id < end; ++id)
        out[id - begin] = id >= m_from && m_pool->isRepeat(id) ? m_first[id] : id;
}

std::uint32_t StringPool::FirstIds::firstOfRepeat(std::uint32_t id) const
{
    return m_first[id];
}

StringPool::FirstIds StringPool::joinAppended(const ParallelFor &parallel)
{
    FirstIds out;
    out.m_pool = this;
    if (m_appended.empty())
        return out;
    // The ids the passes go over: those here before (which the parts may repeat), then each part's.
    struct Span {
        std::uint32_t begin, end;
    };
    std::vector<Span> spans;
    const std::uint32_t from = m_appended.front().firstId;
    if (from > 1)
        spans.push_back({1, from});
    for (const Appended &part : m_appended)
        spans.push_back({part.firstId, part.firstId + part.count});
    const auto eachSpan = [&](const std::function<void(std::size_t)> &body) {
        if (parallel && spans.size() > 1)
            parallel(spans.size(), body);
        else
            for (std::size_t k = 0; k < spans.size(); ++k)
                body(k);
    };
    m_repeats.resize((std::size_t(m_count) + 63) / 64, 0);
    out.m_from = from;
    out.m_first.resize(m_count); // zeros, untouched but where a repeat is met

    // The texts are split by hash into partitions, each joined by one thread in an index of its own
    // small enough to stay in its caches; `tags` gives each id its partition. Going over its ids in
    // rising order, a partition's thread meets each text first at its first occurrence.
    const std::size_t partitions = std::clamp<std::size_t>(std::size_t(m_count) >> 15, 1, 254);
    // Each id's partition plus one; 0 for the empty text and repeats of an earlier join. Zeroed and
    // untouched until the threads write their spans' tags.
    ZeroedVector<std::uint8_t> tags(m_count);
    std::vector<std::vector<std::uint32_t>> counts(spans.size(), std::vector<std::uint32_t>(partitions, 0));
    eachSpan([&](std::size_t k) {
        for (std::uint32_t id = spans[k].begin; id < spans[k].end; ++id) {
            const char *at = entry(id);
            if (!at || isRepeat(id))
                continue;
            const StoredText t = readStored(at);
            const std::uint64_t hash = storedHash(t.bytes, t.size, t.wide);
            const auto p = std::size_t((hash >> 32) * partitions >> 32);
            tags[id] = std::uint8_t(p + 1);
            ++counts[k][p];
        }
    });
    // The ids of each partition side by side, in rising order: partition by partition, and within
    // one the spans in order, so that a partition's thread reads a list of its own rather than
    // looking for its ids among all of them.
    std::vector<std::size_t> partitionStart(partitions + 1, 0);
    std::vector<std::vector<std::size_t>> cursor(spans.size(), std::vector<std::size_t>(partitions, 0));
    {
        std::size_t at = 0;
        for (std::size_t p = 0; p < partitions; ++p) {
            partitionStart[p] = at;
            for (std::size_t k = 0; k < spans.size(); ++k) {
                cursor[k][p] = at;
                at += counts[k][p];
            }
        }
        partitionStart[partitions] = at;
    }
    ZeroedVector<std::uint32_t> byPartition(partitionStart[partitions]);
    eachSpan([&](std::size_t k) {
        std::vector<std::size_t> &next = cursor[k];
        for (std::uint32_t id = spans[k].begin; id < spans[k].end; ++id)
            if (const std::uint8_t tag = tags[id])
                byPartition[next[tag - 1]++] = id;
    });
    ZeroedVector<std::uint8_t>().swap(tags);
    const auto joinPartition = [&](std::size_t p) {
        const std::size_t n = partitionStart[p + 1] - partitionStart[p];
        decltype(m_slots) index;
        index.resize(n * 8 / kLoadEighths + 16); // zeros, from the allocator
        const std::size_t slotCount = index.size();
        const auto place = [&](std::uint32_t id, const char *at) {
            const StoredText t = readStored(at);
            const std::uint64_t hash = storedHash(t.bytes, t.size, t.wide);
            const auto h = std::uint32_t(hash >> 32);
            // The hash's high bits chose the partition: its low ones choose the slot.
            std::size_t i = std::size_t((std::uint64_t(std::uint32_t(hash)) * slotCount) >> 32);
            while (const std::uint64_t held = index[i]) {
                if (std::uint32_t(held >> 32) == h) {
                    const StoredText other = readStored(entry(std::uint32_t(held) - 1));
                    if (other.size == t.size && other.wide == t.wide && std::memcmp(other.bytes, t.bytes, t.size) == 0)
                        break;
                }
                if (++i == slotCount)
                    i = 0;
            }
            if (const std::uint64_t held = index[i]) {
                std::atomic_ref<std::uint64_t>(m_repeats[id >> 6]).fetch_or(std::uint64_t(1) << (id & 63),
                                                                             std::memory_order_relaxed);
                out.m_first[id] = std::uint32_t(held) - 1;
            } else {
                index[i] = std::uint64_t(h) << 32 | (std::uint64_t(id) + 1);
            }
        };
        // The partition's ids lie far apart, each text in memory of its own: their entries and
        // texts are asked for a stretch ahead, so that the waits overlap.
        const std::uint32_t *const ids = byPartition.data() + partitionStart[p];
        constexpr std::size_t kEntryAhead = 16;
        constexpr std::size_t kTextAhead = 8;
        for (std::size_t b = 0; b < n; ++b) {
            if (b + kEntryAhead < n) {
                const std::uint32_t ahead = ids[b + kEntryAhead];
                __builtin_prefetch(&m_ids[ahead >> kIdShift][ahead & kIdMask]);
            }
            if (b + kTextAhead < n)
                __builtin_prefetch(entry(ids[b + kTextAhead]));
            place(ids[b], entry(ids[b]));
        }
    };
    if (parallel && partitions > 1)
        parallel(partitions, joinPartition);
    else
        for (std::size_t p = 0; p < partitions; ++p)
            joinPartition(p);
    ZeroedVector<std::uint32_t>().swap(byPartition);
    // A part whose texts were mostly known keeps only its new ones, copied, so that its blocks do
    // not hold the known ones as dead weight; the others' blocks become this pool's as they are.
    // Each part is copied on a thread of its own, into a block of its new texts' size.
    std::vector<Block> copied(m_appended.size());
    const auto compact = [&](std::size_t k) {
        Appended &part = m_appended[k];
        const std::size_t fresh = part.count - repeatsIn(part.firstId, part.firstId + part.count);
        if (fresh * 4 >= std::size_t(part.count) * 3)
            return;
        const auto bytesAt = [](const char *at) {
            const StoredText t = readStored(at);
            return std::size_t(t.bytes - at) + t.size;
        };
        std::size_t bytes = 0;
        for (std::uint32_t id = part.firstId; id < part.firstId + part.count; ++id)
            if (!isRepeat(id))
                bytes += bytesAt(entry(id));
        char *block = static_cast<char *>(std::malloc(std::max<std::size_t>(bytes, 1)));
        if (!block)
            throw std::bad_alloc();
        copied[k].reset(block);
        for (std::uint32_t id = part.firstId; id < part.firstId + part.count; ++id) {
            if (isRepeat(id))
                continue;
            const char *&at = m_ids[id >> kIdShift][id & kIdMask];
            const std::size_t n = bytesAt(at);
            std::memcpy(block, at, n);
            at = block;
            block += n;
        }
        part.blocks.clear();
        part.blockTotal = bytes;
    };
    if (parallel && m_appended.size() > 1)
        parallel(m_appended.size(), compact);
    else
        for (std::size_t k = 0; k < m_appended.size(); ++k)
            compact(k);
    for (std::size_t k = 0; k < m_appended.size(); ++k) {
        Appended &part = m_appended[k];
        if (copied[k])
            m_blocks.push_back(std::move(copied[k]));
        for (Block &block : part.blocks)
            m_blocks.push_back(std::move(block));
        m_blockTotal += part.blockTotal;
    }
    m_appended.clear();
    // A repeat reads as its first occurrence, whose bytes are now where they stay.
    const std::uint32_t idCount = m_count;
    const auto pointRepeats = [&](std::size_t chunk) {
        const auto begin = std::max(from, std::uint32_t(chunk) << kIdShift);
        const auto end = std::uint32_t(std::min<std::uint64_t>(idCount, (std::uint64_t(chunk) + 1) << kIdShift));
        for (std::uint32_t id = begin; id < end; ++id)
            if (isRepeat(id))
                m_ids[id >> kIdShift][id & kIdMask] = entry(out.m_first[id]);
    };
    const std::size_t chunks = (std::size_t(idCount) + kIdMask) >> kIdShift;
    if (parallel && chunks > 1)
        parallel(chunks, pointRepeats);
    else
        for (std::size_t c = 0; c < chunks; ++c)
            pointRepeats(c);
    // The index is built again by the next intern.
    decltype(m_slots)().swap(m_slots);
    m_indexed = false;
    return out;
}

std::size_t StringPool::heapBytes() const
{
    std::size_t blocks = m_blockTotal;
    for (const Appended &part : m_appended)
        blocks += part.blockTotal;
    std::size_t ids = 0;
    for (const std::vector<const char *> &segment : m_ids)
        ids += segment.capacity() * sizeof(const char *);
    return blocks + ids + m_slots.size() * sizeof(std::uint64_t) + m_repeats.size() * sizeof(std::uint64_t);
}

} // namespace qv
