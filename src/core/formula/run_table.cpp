/*
 * Stores rows of formula values column by column, with the texts in a pool and text cells holding
 * 32-bit ids into it. A value written to a table goes to its column, which keeps it as a typed
 * word, a bit or a text id where it fits and as a whole value where it does not. Tables may share
 * a pool and their columns; a shared column is copied before it is written. A pool can also take
 * over another pool's blocks, or be sealed, appended to a larger pool and joined there, and then
 * its index must be built again before the next intern. Ids mean something only with the pool that
 * gave them out, so merging columns from different pools needs an id map.
 */
#include "core/formula/run_table.h"

#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>

namespace qv {

// ---- StringPool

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
    // The length and the width flag seed the hash, so one wide unit and two narrow characters with
    // the same bytes start apart. The length is in bytes for both forms, and stored texts are
    // hashed again the same way later on, so the two must stay in step.
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (std::uint64_t(n) << 1 | std::uint64_t(wide)) * k;
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ load64(p)) * k;
        h ^= h >> 29;
    }
    if (n) {
        // The last one to seven bytes are padded with zeros in a word. A text that really ends in
        // those zeros has another length and so another seed.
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
    // Gathers the bits of the whole text and tests once at the end: a byte outside ASCII has its
    // top bit set, and that bit survives the OR. The bytes left over after the last full word
    // gather in the low byte, which the mask covers too.
    std::uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8)
        any |= load64(p);
    for (; n; ++p, --n)
        any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080ull) == 0;
}

// The header of a stored text and where its bytes start.
struct StoredText {
    const char *bytes;
    std::size_t size; // bytes
    bool wide;
};

// Reads the header, seven bits per byte with the lowest first, a set top bit meaning that another
// byte follows. The value is the length in characters or units shifted left by one, with the wide
// flag in bit 0. A narrow text of 100 characters has header 200, stored as 0xC8 0x01: 72 + (1 <<
// 7) gives 200, so size 100. A wide text of 3 units has header 7 and a size of 6 bytes.
StoredText readStored(const char *at)
{
    std::uint64_t v = 0;
    unsigned shift = 0;
    unsigned char c;
    do {
        c = static_cast<unsigned char>(*at++);
        v |= std::uint64_t(c & 0x7F) << shift;
        shift += 7;
    } while (c & 0x80);
    const bool wide = v & 1;
    return StoredText{at, std::size_t(v >> 1) * (wide ? 2 : 1), wide};
}

} // namespace

namespace {

// The most of the index's slots that may be taken (out of 8) before it grows.
constexpr std::size_t kLoadEighths = 6;

// The index keeps these 32 bits beside the id, so most unequal texts are told apart without
// reading their bytes. joinAppended() picks its slots from the other half of the hash.
std::uint32_t hashBits(std::uint64_t hash)
{
    return std::uint32_t(hash >> 32);
}

} // namespace

StringPool::StringPool()
{
    // A slot of 0 is free. A taken one holds the hash bits in its high half and the id plus one in
    // its low half, so that id 0 would not look like a free slot either.
    m_slots.assign(16, 0);
    addId(nullptr); // the null text
}

StringPool::~StringPool() = default;

// Puts the pool back to the state the constructor leaves, even after seal() or a move of its
// blocks. The count must be 0 before addId() runs, since that is what makes it open the first
// segment.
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

// Hands out bytes from the current block, packed without alignment, which is why the texts are
// read through memcpy and memcmp. When a request does not fit, a new block is started and the rest
// of the old one stays unused. Block sizes run 4096, 8192 and so on up to 1 MiB; a larger text
// gets a block of its own size.
char *StringPool::allocate(std::size_t bytes)
{
    if (bytes > m_freeLeft) {
        m_blockBytes = std::min(kMaxBlockBytes, m_blockBytes ? m_blockBytes * 2 : kFirstBlockBytes);
        const std::size_t size = std::max(m_blockBytes, bytes);
        // Heap blocks have to come from malloc, because seal() shrinks them with realloc.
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

// Gives the next id to a stored text without looking for an equal one, and does not touch the
// index. Callers that intern have searched before.
void StringPool::addId(const char *at)
{
    // Segments never move once full, so the table grows without copying more than one segment.
    if ((m_count & kIdMask) == 0) {
        // The first segment is left to grow by itself, so a pool of a few texts stays small. Later
        // segments get their full room at once.
        m_ids.emplace_back();
        if (m_count > 0)
            m_ids.back().reserve(std::size_t(kIdMask) + 1);
    }
    m_ids.back().push_back(at);
    ++m_count;
}

// Probes slot by slot from the hash's own place until it meets the text or a free slot. Equal hash
// bits are only a hint: length, width and bytes decide. On a miss `slot` is where the text
// belongs, and that holds just until the index next changes. The search ends because growth at six
// eighths keeps some slots free.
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

// Adds a text whose bytes are already in place, at the slot a failed find() just returned. The
// slot is filled before the index may grow, so rehash() carries the new entry along. With 16 slots
// the limit is 96 eighths: the count of 13, the null text included, gives 104 and doubles the
// index to 32.
std::uint32_t StringPool::insertAt(const char *at, std::uint32_t hash32, std::size_t slot)
{
    const std::uint32_t id = m_count;
    addId(at);
    m_slots[slot] = std::uint64_t(hash32) << 32 | (std::uint64_t(id) + 1);
    if (std::size_t(m_count) * 8 > m_slots.size() * kLoadEighths)
        rehash(m_slots.size() * 2);
    return id;
}

// Returns the id of an equal text, or copies the text behind a new header and gives it the next
// id. `size` is in bytes and `hash` must be storedHash() of these same arguments. The pool may not
// be sealed or have appended parts waiting to be joined.
std::uint32_t StringPool::internStored(const char *bytes, std::size_t size, bool wide, std::uint64_t hash)
{
    Q_ASSERT(!m_sealed && m_appended.empty());
    ensureIndexed();
    const std::uint32_t h = hashBits(hash);
    std::size_t slot = 0;
    if (const std::uint32_t id = find(bytes, size, wide, h, slot); id != kAbsent)
        return id;
    const std::uint64_t header = std::uint64_t(wide ? size / 2 : size) << 1 | std::uint64_t(wide);
    // Counts the seven-bit groups the header needs, at least one, so that even the empty text has
    // a byte to point to. Header 127 takes one byte and 128 takes two.
    std::size_t headerBytes = 1;
    while (header >> (7 * headerBytes))
        ++headerBytes;
    char *at = allocate(headerBytes + size);
    std::uint64_t v = header;
    // Each byte but the last carries the top bit that tells readStored() to go on.
    for (std::size_t b = 0; b < headerBytes; ++b, v >>= 7)
        at[b] = char((v & 0x7F) | (b + 1 < headerBytes ? 0x80 : 0));
    if (size)
        std::memcpy(at + headerBytes, bytes, size);
    return insertAt(at, h, slot);
}

// A text is stored one byte per unit when no unit is above 0xFF, and two bytes per unit otherwise.
// The choice depends on the text alone, so equal texts have equal bytes and find() need not
// compare across the two forms.
std::uint32_t StringPool::intern(const QString &text)
{
    // The null text (id 0) and a non-null empty one are told apart, as QString tells them apart.
    if (text.isNull())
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
    // Texts of up to 256 characters are narrowed on the stack; longer ones make the array
    // allocate.
    QVarLengthArray<char, 256> latin1;
    latin1.resize(qsizetype(n));
    for (std::size_t k = 0; k < n; ++k)
        latin1[qsizetype(k)] = char(units[k]);
    return internStored(latin1.data(), n, false, storedHash(latin1.data(), n, false));
}

// Comes to the same id as intern() would for the same text. ASCII bytes go in without a
// conversion; other UTF-8 is decoded first, because its bytes are not the stored form.
std::uint32_t StringPool::internUtf8(QUtf8StringView text)
{
    const char *bytes = text.data();
    const std::size_t n = std::size_t(text.size());
    if (n == 0) {
        // An empty view becomes the non-null empty text, not id 0. Its data pointer may be null,
        // so the address of this byte stands in for it.
        static const char none = 0;
        return internStored(&none, 0, false, storedHash(&none, 0, false));
    }
    if (isAsciiBytes(bytes, n)) // ASCII is its own one-byte form
        return internStored(bytes, n, false, storedHash(bytes, n, false));
    return intern(text.toString());
}

// Id 0 has no bytes and gives a null string. The wide form is copied as raw bytes because the
// stored text may start at an odd address.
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

// The new size may be any number above the old one, not just a power of two. It must leave free
// slots, or the probing here and in find() would not end.
void StringPool::rehash(std::size_t slotCount)
{
    // The stored hash bits place every text again without reading it.
    decltype(m_slots) grown;
    grown.resize(slotCount); // zeros, from the allocator
    for (const std::uint64_t slot : m_slots) {
        if (!slot)
            continue;
        // Scales the 32 hash bits to the slot count instead of taking a remainder: bits 0x80000000
        // with 24 slots give slot 12. This has to be the same start that slotOf() gives for the
        // new size, or find() would miss texts that are present.
        std::size_t i = std::size_t((std::uint64_t(slot >> 32) * slotCount) >> 32);
        while (grown[i])
            if (++i == slotCount)
                i = 0;
        grown[i] = slot;
    }
    m_slots = std::move(grown);
}

// Takes one mapped block for texts whose total size is known ahead. It does nothing for a pool
// that has blocks already or for less than 64 KiB, and if the mapping fails, allocate() goes on
// with heap blocks as usual.
void StringPool::reserveBytes(std::size_t bytes)
{
    if (!m_blocks.empty() || bytes < (std::size_t(64) << 10))
        return;
    char *block = mapPages(bytes);
    if (!block)
        return;
    // The deleter keeps the mapped length, by which seal() tells this block from a heap block.
    m_blocks.emplace_back(block, FreeBlock{bytes});
    m_blockTotal += bytes;
    m_blockBytes = kMaxBlockBytes; // what overflows it goes into heap blocks of the largest size
    m_free = block;
    m_freeLeft = bytes;
}

// Makes room for about this many texts in the first id segment and in the index. Neither is ever
// made smaller, and segments after the first get their full room from addId().
void StringPool::reserve(std::size_t texts)
{
    ensureIndexed();
    if (m_ids.size() == 1 && m_ids.back().capacity() < std::min(texts, std::size_t(kIdMask) + 1))
        m_ids.back().reserve(std::min(texts, std::size_t(kIdMask) + 1));
    // Sized so that the texts take about six of every eight slots: 6000 texts ask for 8001.
    const std::size_t slotCount = texts * 8 / kLoadEighths + 1;
    if (slotCount > m_slots.size())
        rehash(slotCount);
}

// Interns a copy of each text of `other` and returns, for each of its ids, the id here. Entry 0
// keeps the zero it starts with, so the null text maps to the null text. `other` is left unchanged
// and its index is not used.
std::vector<std::uint32_t> StringPool::absorb(const StringPool &other)
{
    std::vector<std::uint32_t> map(other.m_count);
    for (std::uint32_t id = 1; id < other.m_count; ++id) {
        const StoredText t = readStored(other.entry(id));
        map[id] = internStored(t.bytes, t.size, t.wide, storedHash(t.bytes, t.size, t.wide));
    }
    return map;
}

// Does the same as the copying form but may take over the blocks of `other`, and leaves `other`
// cleared either way. Ids held from `other` must be translated through the map afterwards.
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
        // Spreads the sample over ids 1 to n - 1. With n = 1001 there are 256 samples at ids 1, 4,
        // 8 and so on up to 997. Id 0 is left out because it has no bytes to read.
        const std::uint32_t id = 1 + std::uint32_t(std::uint64_t(k) * (n - 1) / sample);
        const StoredText t = readStored(other.entry(id));
        std::size_t slot = 0;
        if (find(t.bytes, t.size, t.wide, hashBits(storedHash(t.bytes, t.size, t.wide)), slot) == kAbsent)
            ++fresh;
    }
    // The blocks are taken when at least three quarters of the sample is new: 192 of 256 is
    // enough, 191 is not. An empty `other` has no sample and goes the copying way, which returns
    // just the entry for the null text.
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
        // The lookup cannot be moved into the loop above: each insert may take the slot an earlier
        // search found, or grow the index. Only the hashes stay good. After a growth the fetched
        // slots are merely of no more use.
        for (std::uint32_t id = first; id < last; ++id) {
            const char *at = other.entry(id);
            const StoredText t = readStored(at);
            std::size_t slot = 0;
            const std::uint32_t h = hashes[id - first];
            const std::uint32_t found = find(t.bytes, t.size, t.wide, h, slot);
            map[id] = found != kAbsent ? found : insertAt(at, h, slot);
        }
    }
    // The new entries point straight into these blocks, so they must change owner before `other`
    // is cleared. Moving a Block moves the pointer, not the bytes.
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
    // Fits heap blocks only; seal() sends mapped ones to shrinkMapping() instead.
    return static_cast<char *>(std::realloc(p, bytes));
}

} // namespace

// Ends interning: the index goes, and so does unused room behind the texts. Ids keep their meaning
// and texts can still be read, since reading goes through the id segments alone. A second call
// does nothing, and clear() makes the pool usable for interning again.
void StringPool::seal()
{
    if (m_sealed)
        return;
    m_sealed = true;
    // Swapping with an empty array frees the memory, which clearing the array would not promise.
    decltype(m_slots)().swap(m_slots);
    if (!m_blocks.empty() && m_freeLeft > 0) {
        // Blocks double as they fill, so the last one is often half empty: as many bytes as the
        // texts themselves over a conversion's many ranges. Shrinking it may move it; its texts are
        // the last ones interned.
        char *const base = m_blocks.back().get();
        // Kept as a number because the old pointer may no longer be used once realloc has moved
        // the block.
        const auto from = reinterpret_cast<std::uintptr_t>(base);
        const std::size_t used = std::size_t(m_free - base);
        if (std::size_t &mapped = m_blocks.back().get_deleter().mappedBytes) {
            const std::size_t kept = shrinkMapping(base, mapped, used);
            m_blockTotal -= mapped - kept;
            mapped = kept;
        } else if (used == 0) {
            // Nothing was written to this block, so it is dropped. A realloc to zero bytes would
            // not do, as its result differs between C libraries.
            m_blockTotal -= m_freeLeft;
            m_blocks.pop_back();
        } else if (char *moved = shrunkBlock(base, used)) {
            (void)m_blocks.back().release(); // now `moved`
            // realloc has already dealt with the old address. Had the old pointer not been
            // released first, this reset would free it a second time.
            m_blocks.back().reset(moved);
            m_blockTotal -= m_freeLeft;
            for (std::uint32_t id = m_count; reinterpret_cast<std::uintptr_t>(moved) != from && id-- > 1;) {
                const char *&at = m_ids[id >> kIdShift][id & kIdMask];
                // Unsigned arithmetic catches both sides: an address below the old block wraps to
                // a huge offset, so one comparison ends the walk. The walk goes down from the
                // highest id and stops at id 1, leaving the null text alone.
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

// Adds the texts of `part` under new ids in their old order, without looking for equal ones;
// joinAppended() finds those later. Id i of the part becomes the returned id plus i - 1, so with a
// return of 100 its id 3 is now 102. Id 0 stays 0. The part is sealed first, which settles where
// its bytes lie, and is left empty.
std::uint32_t StringPool::appendSealed(StringPool &&part)
{
    Q_ASSERT(part.m_appended.empty());
    part.seal();
    const std::uint32_t first = m_count;
    for (std::uint32_t id = 1; id < part.m_count; ++id)
        addId(part.entry(id));
    // The blocks stay with their part for now, so that joinAppended() can decide for each part
    // whether to keep or copy them. The count leaves out the null text.
    if (part.m_count > 1)
        m_appended.push_back(Appended{first, part.m_count - 1, std::move(part.m_blocks), part.m_blockTotal});
    part.clear();
    return first;
}

// Copies the texts of an id range into blocks of this pool and points their ids at the copies. The
// old blocks must still be alive during the call.
void StringPool::copyIntoOwnBlocks(std::uint32_t firstId, std::uint32_t count)
{
    for (std::uint32_t id = firstId; id < firstId + count; ++id) {
        // A repeat needs no bytes of its own: joinAppended() points it at its first occurrence
        // afterwards.
        if (isRepeat(id))
            continue;
        const char *&at = m_ids[id >> kIdShift][id & kIdMask];
        const StoredText t = readStored(at);
        // The header is copied with the text: a narrow text of 100 characters takes 2 + 100 bytes.
        const std::size_t bytes = std::size_t(t.bytes - at) + t.size;
        char *copy = allocate(bytes);
        std::memcpy(copy, at, bytes);
        at = copy;
    }
}

namespace {

// Runs body(k) for k below count on up to all cores, with threads of its own: for the pool's own
// index, built again on first use, which has no thread pool at hand.
void onAllCores(std::size_t count, const std::function<void(std::size_t)> &body)
{
    // hardware_concurrency() may return 0 when the number is not known, hence the lower bound of
    // one. No more threads run than there are items.
    const std::size_t threads = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The shared counter gives each k to one thread, so a slow item does not hold up the
        // others.
        for (std::size_t k; (k = next.fetch_add(1)) < count;)
            body(k);
    };
    std::vector<std::thread> running;
    for (std::size_t t = 1; t < threads; ++t)
        running.emplace_back(work);
    // The calling thread works too, which is why the loop above starts at 1. The joins below must
    // come before the return, since the threads use `body` and `next` by reference.
    work();
    for (std::thread &t : running)
        t.join();
}

} // namespace

// Fills a new index from the id segments, hashing each text again. It is needed after
// joinAppended(), which drops the index.
void StringPool::rebuildIndex()
{
    m_indexed = true;
    decltype(m_slots) fresh;
    // Large enough for the whole count with a quarter and 16 slots to spare, so each thread's
    // search for a free slot ends and nothing has to grow while threads are writing.
    fresh.resize(std::size_t(m_count) * 8 / kLoadEighths + 16); // zeros, from the allocator
    m_slots = std::move(fresh);
    const std::size_t count = m_slots.size();
    constexpr std::uint32_t kChunk = 1u << 16;
    // One chunk is 65536 ids, and chunks do not overlap, so an id is placed once.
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
                // Reset for each slot, because a failed exchange writes the slot's value into it.
                // Relaxed order is enough: a slot carries nothing but its own value, and joining
                // the threads makes the slots visible to the caller.
                std::uint64_t free = 0;
                if (std::atomic_ref<std::uint64_t>(m_slots[i]).compare_exchange_strong(free, mine,
                                                                                        std::memory_order_relaxed))
                    break;
            }
        }
    };
    const std::size_t chunks = (std::size_t(m_count) + kChunk - 1) / kChunk;
    // Up to 262144 ids, four chunks, are placed on the calling thread, without the cost of
    // starting others.
    if (chunks > 4)
        onAllCores(chunks, place);
    else
        for (std::size_t c = 0; c < chunks; ++c)
            place(c);
}

// Writes, for each id from `begin` up to but not including `end`, the id of the first occurrence
// of its text. For ids 10 to 13 with the repeat (12, 3) the result is 10, 11, 3, 13. The repeats
// must be sorted by id, which joinAppended() sees to.
void StringPool::FirstIds::fill(std::uint32_t begin, std::uint32_t end, std::vector<std::uint32_t> &out) const
{
    out.resize(end - begin);
    std::iota(out.begin(), out.end(), begin);
    for (auto it = std::lower_bound(m_repeats.begin(), m_repeats.end(), std::make_pair(begin, std::uint32_t(0)));
         it != m_repeats.end() && it->first < end; ++it)
        out[it->first - begin] = it->second;
}

// An id that is no repeat is its own first occurrence. The 0 in the search pair sorts before any
// real partner, so the search lands on the id's own entry if there is one.
std::uint32_t StringPool::FirstIds::firstOfRepeat(std::uint32_t id) const
{
    const auto it = std::lower_bound(m_repeats.begin(), m_repeats.end(), std::make_pair(id, std::uint32_t(0)));
    return it != m_repeats.end() && it->first == id ? it->second : id;
}

// Finds the texts that appended parts share with the pool or with each other. No id changes: a
// repeat is marked in m_repeats and reads the bytes of its first occurrence, and the returned
// FirstIds tells callers which id to use in its place. The steps are to tag ids by partition, join
// each partition, gather the repeats and settle who owns the blocks. An empty `parallel` runs it
// all on the calling thread, and with no parts waiting the result has no repeats.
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
    // The first part starts at id 1 when the pool held only the null text, and then there is no
    // earlier span.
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
    // One bit per id. Bits from an earlier join are kept, and the passes below skip those ids.
    m_repeats.resize((std::size_t(m_count) + 63) / 64, 0);

    // The texts are split by hash into partitions, each joined by one thread in an index of its own
    // small enough to stay in its caches; `tags` gives each id its partition. Going over its ids in
    // rising order, a partition's thread meets each text first at its first occurrence.
    const std::size_t partitions = std::clamp<std::size_t>(std::size_t(m_count) >> 15, 1, 254);
    constexpr std::uint8_t kSkip = 0xFF; // the null text and repeats of an earlier join
    std::vector<std::uint8_t> tags(m_count, kSkip);
    // One row of counts per span, so that threads on different spans do not write to the same
    // counters. The tags need no such care, as each id has its own byte.
    std::vector<std::vector<std::uint32_t>> counts(spans.size(), std::vector<std::uint32_t>(partitions, 0));
    eachSpan([&](std::size_t k) {
        for (std::uint32_t id = spans[k].begin; id < spans[k].end; ++id) {
            const char *at = entry(id);
            if (!at || isRepeat(id))
                continue;
            const StoredText t = readStored(at);
            const std::uint64_t hash = storedHash(t.bytes, t.size, t.wide);
            // Scales the high half of the hash to a number below `partitions`. Equal texts have
            // equal hashes and so meet in the same partition, which is what lets the partitions
            // work without looking at each other.
            const auto p = std::uint8_t((hash >> 32) * partitions >> 32);
            tags[id] = p;
            ++counts[k][p];
        }
    });
    // Each partition writes a list of its own, so the threads need no lock.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> repeats(partitions);
    const auto joinPartition = [&](std::size_t p) {
        std::size_t n = 0;
        for (const auto &c : counts)
            n += c[p];
        decltype(m_slots) index;
        // Sized by the partition's own count plus spare slots, so this index does not grow and a
        // probe comes to a free slot in the end.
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
            // The loop ends on an equal text or on a free slot. A taken slot here therefore means
            // that the text was met before, under a lower id.
            if (const std::uint64_t held = index[i]) {
                // Sixty-four ids share a word and may belong to different partitions, so the bit
                // has to be set atomically.
                std::atomic_ref<std::uint64_t>(m_repeats[id >> 6]).fetch_or(std::uint64_t(1) << (id & 63),
                                                                             std::memory_order_relaxed);
                repeats[p].emplace_back(id, std::uint32_t(held) - 1);
            } else {
                index[i] = std::uint64_t(h) << 32 | (std::uint64_t(id) + 1);
            }
        };
        const std::uint8_t *const tag = tags.data();
        // The partition's ids lie far apart, each text in memory of its own: they are gathered a
        // batch at a time and their entries and texts asked for ahead, so that the waits overlap.
        constexpr std::size_t kBatch = 32;
        std::uint32_t batch[kBatch];
        const char *texts[kBatch];
        std::uint32_t scan = 1;
        while (scan < m_count) {
            std::size_t got = 0;
            while (got < kBatch && scan < m_count) {
                // The tags are searched as bytes for the next id of this partition. The scan goes
                // on behind each hit, which keeps the ids rising across batches, as finding the
                // first occurrence requires.
                const void *next = std::memchr(tag + scan, int(p), m_count - scan);
                if (!next) {
                    scan = m_count;
                    break;
                }
                const auto id = std::uint32_t(static_cast<const std::uint8_t *>(next) - tag);
                __builtin_prefetch(&m_ids[id >> kIdShift][id & kIdMask]);
                batch[got++] = id;
                scan = id + 1;
            }
            for (std::size_t b = 0; b < got; ++b) {
                texts[b] = entry(batch[b]);
                __builtin_prefetch(texts[b]);
            }
            for (std::size_t b = 0; b < got; ++b)
                place(batch[b], texts[b]);
        }
    };
    if (parallel && partitions > 1)
        parallel(partitions, joinPartition);
    else
        for (std::size_t p = 0; p < partitions; ++p)
            joinPartition(p);
    // The tags, one byte per id, are done with. They are freed before the lists are merged.
    std::vector<std::uint8_t>().swap(tags);
    for (auto &r : repeats) {
        out.m_repeats.insert(out.m_repeats.end(), r.begin(), r.end());
        std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(r);
    }
    // Each partition's list rises by itself but the merged one does not. The searches below and in
    // FirstIds depend on this order.
    std::sort(out.m_repeats.begin(), out.m_repeats.end());

    // A part whose texts were mostly known keeps only its new ones, copied, so that its blocks do
    // not hold the known ones as dead weight; the others' blocks become this pool's as they are.
    for (Appended &part : m_appended) {
        const auto first = std::lower_bound(out.m_repeats.begin(), out.m_repeats.end(),
                                            std::make_pair(part.firstId, std::uint32_t(0)));
        const auto last = std::lower_bound(first, out.m_repeats.end(),
                                           std::make_pair(part.firstId + part.count, std::uint32_t(0)));
        // Between `first` and `last` lie the repeats of this part. With 100 texts and 30 repeats
        // 70 are new, and 280 < 300 has them copied; with 25 repeats the blocks are kept.
        const std::size_t fresh = part.count - std::size_t(last - first);
        if (fresh * 4 < std::size_t(part.count) * 3) {
            copyIntoOwnBlocks(part.firstId, part.count);
            // Freed only after the copy has been made. Repeats in this part may point into the
            // freed memory for a moment, until the loop below gives them their first occurrence's
            // address.
            part.blocks.clear();
        } else {
            for (Block &block : part.blocks)
                m_blocks.push_back(std::move(block));
            m_blockTotal += part.blockTotal;
        }
    }
    // internStored() asserts that no part is waiting.
    m_appended.clear();
    // A repeat reads as its first occurrence, whose bytes are now where they stay.
    for (const auto &[id, first] : out.m_repeats)
        m_ids[id >> kIdShift][id & kIdMask] = entry(first);
    // The index is built again by the next intern.
    decltype(m_slots)().swap(m_slots);
    m_indexed = false;
    return out;
}

// Measures the room held, not the length of the texts: blocks count with their unused ends, id
// segments by capacity, and parts not joined yet are included.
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

// ---- TableColumn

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

// Gives the column storage that holds a value's kind directly. Lists and maps have no typed form
// and need whole values.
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

// The UTC flag is held once for the column, so a time with the other flag does not fit and is kept
// aside as an odd cell.
bool TableColumn::fitsTyped(const FormulaValue &value) const
{
    if (storageFor(value) != m_storage)
        return false;
    return m_storage != Storage::dateTime || value.asDateTime().utc == m_utc;
}

// Sets the storage and makes room for the rows the column has already. Those rows are not marked
// valid, so they go on reading as empty.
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

// When shrinking, cells past the new end must leave the odd map as well as the arrays, or they
// would come back after a later growth. Growing adds empty cells.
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

// Outside generic storage a cell is in one of four states: a typed slot with its valid bit, a
// blank bit, an entry in the odd map, or none of these, which is empty. The old state is removed
// before the new one is written, so two never hold at once. The first non-empty value decides the
// storage of a column that has none.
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
        // Reached only in a column that is not a text column, where a null text fits the type. One
        // bit stands for it instead of a map entry. The bits are made on first use, so an empty
        // m_blank means that there are no such cells.
        if (value.isText() && value.asText().isNull()) {
            if (m_blank.empty())
                m_blank.assign(wordsFor(m_size), 0);
            setBit(m_blank, row, true);
            return;
        }
        m_odd.insert_or_assign(row, value);
        // Both limits must be passed. In 100000 rows the 6251st odd cell turns the column generic;
        // in 10000 rows a sixteenth would be 625, but the floor makes it the 1025th.
        if (m_odd.size() > kOddFloor && m_odd.size() > m_size / kOddShare)
            makeGeneric(pool);
        return;
    }
    setBit(m_valid, row, true);
    switch (m_storage) {
    // The bits are kept as they are, so a NaN or a negative zero comes back the same.
    case Storage::real: m_words[row] = std::bit_cast<std::uint64_t>(value.asReal()); break;
    case Storage::integer: m_words[row] = std::uint64_t(value.asInteger()); break;
    case Storage::dateTime: m_words[row] = std::uint64_t(value.asDateTime().micros); break;
    case Storage::boolean: setBit(m_words, row, value.asBoolean()); break;
    case Storage::text: m_ids[row] = pool.intern(value.asText()); break;
    // Not reached: a non-empty value has given the column a storage by now, and generic columns
    // returned above.
    case Storage::none:
    case Storage::generic: break;
    }
}

// Reads each cell in its typed form before m_storage changes or an array is dropped. The pool must
// be the one the column's text ids came from, as the texts are written out into the values here.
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

// Appends without building a FormulaValue when the column holds reals. A column without rows takes
// the type from this first cell; one that has empty rows but no type yet goes through push()
// instead.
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
    // A new validity word starts at rows 0, 64, 128 and so on, and it must be there before the bit
    // is set.
    if ((m_size & 63) == 0)
        m_valid.push_back(0);
    setBit(m_valid, m_size, true);
    ++m_size;
}

void TableColumn::pushDateTime(std::int64_t micros, bool utc)
{
    if (m_storage == Storage::none && m_size == 0)
        choose(Storage::dateTime, utc);
    // The UTC flag has to agree as well as the type. In a column of the other flag the time takes
    // the general way.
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

// Adds a null text, which is not the same as an empty cell. In a text column that is id 0 with its
// valid bit set.
void TableColumn::pushBlank()
{
    if (m_storage == Storage::text) {
        pushText(0);
        return;
    }
    StringPool unused; // the empty text is not interned outside a text column
    push(FormulaValue::text(QString()), unused);
}

// The id must come from the pool this column will be read with; it is not checked here. A column
// with rows of another storage, or with rows and none, is not allowed.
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

// The rows to keep or gather: f(i, row) for each, i counting them from 0.
template <class F>
void forEachRow(const std::vector<std::uint32_t> &rows, F &&f)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        f(i, std::size_t(rows[i]));
}

// Both overloads call f the same way, so moveCells() and the code below can be written once for
// lists and for marks.
template <class F>
void forEachRow(const RowMarks &rows, F &&f)
{
    rows.forEach(f);
}

std::size_t rowsIn(const std::vector<std::uint32_t> &rows)
{
    return rows.size();
}

std::size_t rowsIn(const RowMarks &rows)
{
    return rows.count();
}

} // namespace

namespace {

// Moves the cells at `rows` to `to` (which may be the column itself: rows rise and row i of them
// was row r >= i, so every read is at or after the writes before it) in one pass: the validity and
// blank bits of each 64 kept rows gather in a word stored once it is whole, when every bit still to
// be read lies in a later word; `cell(i, r)` moves the typed slot.
template <class Rows, class Bits, class Cell>
void moveCells(const Rows &rows, std::size_t n, const Bits &valid, const Bits &blank, Bits &toValid, Bits &toBlank,
               Cell cell)
{
    const bool blanks = !blank.empty();
    std::uint64_t validWord = 0;
    std::uint64_t blankWord = 0;
    forEachRow(rows, [&](std::size_t i, std::size_t r) {
        const unsigned from = unsigned(r & 63);
        // Moves one bit: with r = 130 and i = 5, bit 2 of word 2 goes to bit 5 of the word being
        // gathered.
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
    if (n & 63) { // bits past the end read as clear
        toValid[n >> 6] = validWord;
        if (blanks)
            toBlank[n >> 6] = blankWord;
    }
}

} // namespace

// Builds a new column from the given rows and leaves this one as it is. A list may name rows in
// any order and more than once. Text ids are copied as they are, so the result belongs with the
// same pool.
template <class Rows>
TableColumn TableColumn::gatheredBy(const Rows &rows) const
{
    TableColumn out;
    out.m_storage = m_storage;
    out.m_utc = m_utc;
    const std::size_t n = rowsIn(rows);
    out.m_size = n;
    if (m_storage == Storage::generic) {
        out.m_generic.resize(n);
        forEachRow(rows, [&](std::size_t i, std::size_t r) { out.m_generic[i] = m_generic[r]; });
        return out;
    }
    out.m_valid.resize(wordsFor(n), 0);
    if (!m_blank.empty())
        out.m_blank.resize(wordsFor(n), 0);
    auto gather = [&](auto cell) { moveCells(rows, n, m_valid, m_blank, out.m_valid, out.m_blank, cell); };
    switch (m_storage) {
    case Storage::real:
    case Storage::integer:
    case Storage::dateTime:
        out.m_words.resize(n);
        gather([&](std::size_t i, std::size_t r) { out.m_words[i] = m_words[r]; });
        break;
    case Storage::boolean:
        out.m_words.resize(wordsFor(n), 0);
        // Bits are only ever set here, which works because the words were just filled with zeros.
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
    // Looks up each wanted row rather than going through the map, so a row named twice gets its
    // odd cell in both places.
    if (!m_odd.empty())
        forEachRow(rows, [&](std::size_t i, std::size_t r) {
            if (const auto it = m_odd.find(r); it != m_odd.end())
                out.m_odd.emplace(i, it->second);
        });
    return out;
}

TableColumn TableColumn::gathered(const std::vector<std::uint32_t> &rows) const
{
    return gatheredBy(rows);
}

TableColumn TableColumn::gathered(const RowMarks &rows) const
{
    Q_ASSERT(rows.rows() == m_size);
    return gatheredBy(rows);
}

// Cuts the column down to the given rows, which must rise without repeats. Source and target are
// the same arrays, so a lower row after a higher one would read a cell that is already
// overwritten.
template <class Rows>
void TableColumn::keepBy(const Rows &rows)
{
    // In place, in rising order (see moveCells); the arrays keep their room, so nothing is allocated.
    const std::size_t n = rowsIn(rows);
    if (m_storage == Storage::generic) {
        forEachRow(rows, [&](std::size_t i, std::size_t r) {
            // A cell already in its place is skipped, as moving a value onto itself could lose it.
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
        // Gathers the value bits as moveCells() gathers the validity bits: a word is stored only
        // when its 64 rows have been read. It lives outside the callback so that the last, partial
        // word is still at hand after keep().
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
        // The cells are taken out before any gets its new row, since a new row may equal the old
        // row of a cell not yet handled.
        while (!m_odd.empty())
            nodes.push_back(m_odd.extract(m_odd.begin()));
        std::sort(nodes.begin(), nodes.end(), [](const Node &a, const Node &b) { return a.key() < b.key(); });
        // Walks the sorted odd cells and the kept rows side by side. With odd cells at rows 5 and
        // 9 and kept rows 2, 5 and 7, the cell of row 5 moves to row 1 and that of row 9 is left
        // behind.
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

// Adds the rows of `other` behind this column's. `idMap` turns its text ids into ids of `pool`;
// without a map the ids are copied, so both columns must then use the same pool.
void TableColumn::append(const TableColumn &other, const StringPool &otherPool, StringPool &pool,
                         const std::vector<std::uint32_t> *idMap)
{
    const std::size_t base = m_size;
    const std::size_t n = other.m_size;
    // A column without storage goes with any other. This is worked out before choose() below
    // changes m_storage.
    const bool sameKind = other.m_storage == Storage::none || m_storage == Storage::none
        || (other.m_storage == m_storage && other.m_utc == m_utc);
    if (m_storage == Storage::none && other.m_storage != Storage::none)
        choose(other.m_storage, other.m_utc);
    // Copied cell by cell: columns of different kinds need conversion, generic ones hold whole
    // values, and a boolean column's bits would seldom line up with the word they are added to.
    if (!sameKind || m_storage == Storage::generic || m_storage == Storage::boolean) {
        reserve(base + n);
        for (std::size_t r = 0; r < n; ++r)
            push(other.get(r, otherPool), pool);
        return;
    }
    // The new rows start out empty, so the loops below have to write only the cells that hold
    // something.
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
    // set() decides afresh where each odd value goes. It may turn the column generic midway, and
    // the rest of the loop still works then.
    for (const auto &[r, value] : other.m_odd)
        set(base + r, value, pool);
}

// ---- RunTable

namespace {

// One empty list that lives as long as the program, so that callers can be given a reference where
// there is no context.
const std::vector<QStringList> &noContext()
{
    static const std::vector<QStringList> none;
    return none;
}

// The column for writing: a private copy first when another table shares it.
TableColumn &own(std::shared_ptr<TableColumn> &held)
{
    if (held.use_count() > 1)
        held = std::make_shared<TableColumn>(*held);
    return *held;
}

} // namespace

RunTable::RunTable() : m_pool(std::make_shared<StringPool>()) { }

// The rows may differ in length: appendRow() adds columns as longer rows come and fills up shorter
// rows with empty cells.
RunTable RunTable::fromRows(const std::vector<std::vector<FormulaValue>> &rows)
{
    RunTable table;
    for (const std::vector<FormulaValue> &cells : rows)
        table.appendRow(cells);
    return table;
}

// Gives a table without rows or columns on the same pool, so columns can move between the two with
// their text ids as they are. A text interned through one is there for the other.
RunTable RunTable::emptyLike() const
{
    RunTable table;
    table.m_pool = m_pool;
    return table;
}

// Copies the pointers to the columns, not the cells; whichever table writes to a column first
// makes its own copy. Contexts are not taken along, so context() is empty for each row of the
// copy.
RunTable RunTable::sharingCopy() const
{
    RunTable table = emptyLike();
    table.m_columns = m_columns;
    table.m_rowCount = m_rowCount;
    table.m_extraColumns = m_extraColumns;
    return table;
}

void RunTable::setCell(std::size_t row, std::size_t column, const FormulaValue &value)
{
    Q_ASSERT(row < m_rowCount && column < m_columns.size());
    mutableColumn(column).set(row, value, *m_pool);
}

// Passes the pointer itself, so that `f` can put another column in its place. The kind column of
// an extra column may be missing and is skipped then.
template <class F>
void RunTable::forEachHeld(F &&f)
{
    for (std::shared_ptr<TableColumn> &column : m_columns)
        f(column);
    for (ExtraColumn &extra : m_extraColumns) {
        f(extra.values);
        if (extra.shown)
            f(extra.shown);
    }
}

// Each column held has to grow by exactly one cell, whether or not the row has a value for it, to
// stay as long as m_rowCount.
void RunTable::appendRow(const std::vector<FormulaValue> &cells, const std::vector<ExtraCell> &extraCells)
{
    // New columns are made while m_rowCount still counts the old rows. They get empty cells for
    // those, and the loop below adds the new one.
    while (m_columns.size() < cells.size())
        appendColumn();
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        TableColumn &column = mutableColumn(c);
        if (c < cells.size())
            column.push(cells[c], *m_pool);
        else
            column.pushEmpty();
    }
    for (ExtraColumn &extra : m_extraColumns) {
        own(extra.values).pushEmpty();
        if (extra.shown)
            own(extra.shown).pushEmpty();
    }
    // Raised before the extra cells are set, because setExtraCells() asserts that the row exists.
    ++m_rowCount;
    // m_contexts is either empty, when no row has a context, or has an entry for each row.
    if (!m_contexts.empty())
        m_contexts.resize(m_rowCount);
    if (!extraCells.empty())
        setExtraCells(m_rowCount - 1, extraCells);
}

void RunTable::resizeRows(std::size_t rows)
{
    forEachHeld([rows](std::shared_ptr<TableColumn> &column) { own(column).resize(rows); });
    m_rowCount = rows;
    if (!m_contexts.empty())
        m_contexts.resize(rows);
}

std::size_t RunTable::appendColumn()
{
    TableColumn column;
    column.resize(m_rowCount);
    return appendColumn(std::move(column));
}

std::size_t RunTable::appendColumn(TableColumn column)
{
    Q_ASSERT(column.size() == m_rowCount);
    m_columns.push_back(std::make_shared<TableColumn>(std::move(column)));
    return m_columns.size() - 1;
}

// The reference should not be kept. If sharingCopy() is called later, writes through an old
// reference would reach both tables.
TableColumn &RunTable::mutableColumn(std::size_t column)
{
    return own(m_columns[column]);
}

// A column held by this table alone is cut in place. A shared one is gathered into a new column
// right away, which avoids copying rows that would then be dropped.
template <class Rows>
void RunTable::keepRowsBy(const Rows &rows)
{
    const std::size_t n = rowsIn(rows);
    forEachHeld([&rows](std::shared_ptr<TableColumn> &column) {
        if (column.use_count() == 1)
            column->keepRows(rows);
        else
            column = std::make_shared<TableColumn>(column->gathered(rows));
    });
    if (!m_contexts.empty()) {
        forEachRow(rows, [&](std::size_t i, std::size_t r) {
            if (r != i)
                m_contexts[i] = std::move(m_contexts[r]);
        });
        m_contexts.resize(n);
    }
    m_rowCount = n;
}

void RunTable::keepRows(const RowMarks &rows)
{
    Q_ASSERT(rows.rows() == m_rowCount);
    keepRowsBy(rows);
}

// Rows may come in any order and repeat. A strictly rising list, such as 1, 4, 9 or an empty one,
// can be done in place; 1, 4, 4 cannot, since a repeat needs a cell twice.
void RunTable::selectRows(const std::vector<std::uint32_t> &rows)
{
    bool rising = true;
    for (std::size_t i = 1; i < rows.size() && rising; ++i)
        rising = rows[i - 1] < rows[i];
    if (rising) {
        keepRowsBy(rows);
        return;
    }
    forEachHeld([&rows](std::shared_ptr<TableColumn> &column) {
        column = std::make_shared<TableColumn>(column->gathered(rows));
    });
    // A row's context moves to its last place in `rows` and is copied to the others.
    if (!m_contexts.empty()) {
        // Counts how often each row is still needed. For rows 2, 0, 2 the count of row 2 starts at
        // 2: its first use brings it to 1 and copies, its last brings it to 0 and moves.
        std::vector<std::uint32_t> left(m_rowCount, 0);
        for (const std::uint32_t r : rows)
            ++left[r];
        std::vector<std::vector<QStringList>> contexts(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            contexts[i] = --left[rows[i]] ? m_contexts[rows[i]] : std::move(m_contexts[rows[i]]);
        m_contexts = std::move(contexts);
    }
    m_rowCount = rows.size();
}

const std::vector<QStringList> &RunTable::context(std::size_t row) const
{
    return row < m_contexts.size() ? m_contexts[row] : noContext();
}

// The first context of a table makes an entry for each row, which resizing and selecting rows then
// keep in step.
void RunTable::addContext(std::size_t row, QStringList pair)
{
    Q_ASSERT(row < m_rowCount);
    if (m_contexts.empty())
        m_contexts.resize(m_rowCount);
    m_contexts[row].push_back(std::move(pair));
}

namespace {

// An extra column's kind column holds, per cell, its ExtraShown in the low bits and this bit for a
// cell of the other kind than its column's (a table that joins rows of both kinds of file).
constexpr std::int64_t kOtherKind = 0x100;

// A missing kind column or an unset cell reads as 0: a cell of the column's own kind with an
// ExtraShown of 0.
template <class Extra>
std::int64_t shownWord(const Extra &extra, std::size_t row)
{
    return extra.shown && extra.shown->hasTyped(row) ? extra.shown->wordAt(row) : 0;
}

// Writes a cell's word of an extra column's kind column, making that column on the first word that
// is not 0.
template <class Extra>
void setShownWord(Extra &extra, std::size_t rowCount, StringPool &pool, std::size_t row, std::int64_t word)
{
    // Since 0 is also what a missing column reads as, it need not be stored. Once the column
    // exists, 0 is written like other words, so that it replaces what the cell had before.
    if (!extra.shown) {
        if (word == 0)
            return;
        TableColumn kinds(TableColumn::Storage::integer);
        kinds.resize(rowCount);
        extra.shown = std::make_shared<TableColumn>(std::move(kinds));
    }
    own(extra.shown).set(row, FormulaValue::integer(word), pool);
}

} // namespace

// The row's extra cells are those before the first column that carries nothing for it. Columns of
// a kind other than 2 count in any case; one of kind 2 counts when it has a typed value, a mark
// for the other kind, or a non-empty cell in generic storage.
std::size_t RunTable::extraCellCount(std::size_t row) const
{
    std::size_t n = 0;
    for (; n < m_extraColumns.size(); ++n) {
        const ExtraColumn &extra = m_extraColumns[n];
        const bool carried = extra.cellKind != 2 || extra.values->hasTyped(row) || (shownWord(extra, row) & kOtherKind)
            || (extra.values->storage() == TableColumn::Storage::generic && !extra.values->isEmptyAt(row));
        if (!carried)
            break;
    }
    return n;
}

ExtraCell RunTable::extraCell(std::size_t row, std::size_t column) const
{
    const ExtraColumn &extra = m_extraColumns[column];
    const std::int64_t word = shownWord(extra, row);
    ExtraCell cell;
    // The two kinds are 1 and 2, so 3 minus one gives the other.
    cell.cellKind = (word & kOtherKind) ? 3 - extra.cellKind : extra.cellKind;
    const TableColumn &values = *extra.values;
    if (cell.cellKind == 2) {
        if (values.storage() == TableColumn::Storage::text && values.hasTyped(row)) {
            // Id 0 in a typed cell means that there is no plain value, so plainValue stays unset.
            // setExtraCell() takes care not to store a real value under that id.
            if (values.textIdAt(row) != 0)
                cell.plainValue = m_pool->text(values.textIdAt(row));
        } else if (const FormulaValue v = values.get(row, *m_pool); v.isText()) {
            cell.plainValue = v.asText();
        }
        return cell;
    }
    cell.cellValue = values.get(row, *m_pool);
    // The mask takes off the kind mark: a word of 0x102 leaves an ExtraShown of 2.
    cell.shown = ExtraShown(word & (kOtherKind - 1));
    return cell;
}

std::vector<ExtraCell> RunTable::extraCells(std::size_t row) const
{
    std::vector<ExtraCell> cells(extraCellCount(row));
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = extraCell(row, k);
    return cells;
}

ExtraShown RunTable::extraShown(std::size_t row, std::size_t column) const
{
    return ExtraShown(shownWord(m_extraColumns[column], row) & (kOtherKind - 1));
}

void RunTable::setExtraShown(std::size_t row, std::size_t column, ExtraShown shown)
{
    setShownWord(m_extraColumns[column], m_rowCount, *m_pool, row, std::int64_t(shown));
}

void RunTable::appendExtraColumn(int cellKind, TableColumn values)
{
    Q_ASSERT(values.size() == m_rowCount);
    m_extraColumns.push_back({cellKind, std::make_shared<TableColumn>(std::move(values)), nullptr});
}

TableColumn &RunTable::mutableExtraColumn(std::size_t column)
{
    return own(m_extraColumns[column].values);
}

// Writes the value and then the word that says how to read it, so that extraCell() gives the same
// cell back. A cell of the other kind is stored in the same column and marked.
void RunTable::setExtraCell(std::size_t row, std::size_t column, const ExtraCell &cell)
{
    TableColumn &values = mutableExtraColumn(column);
    const int kind = m_extraColumns[column].cellKind;
    const bool other = cell.cellKind != kind && (cell.cellKind == 1 || cell.cellKind == 2);
    if (cell.cellKind == 2) {
        // A plain value that is a null text is stored as the empty text, because the null text's
        // id 0 stands for having no value. After a round trip it therefore comes back empty rather
        // than null.
        const QString text = cell.plainValue && cell.plainValue->isNull() ? QStringLiteral("") : cell.plainValue.value_or(QString());
        if (!other && values.storage() == TableColumn::Storage::text)
            values.fillText(row, cell.plainValue ? m_pool->intern(text) : 0);
        else
            values.set(row, cell.plainValue ? FormulaValue::text(text) : FormulaValue(), *m_pool);
    } else {
        values.set(row, cell.cellValue, *m_pool);
    }
    setShownWord(m_extraColumns[column], m_rowCount, *m_pool, row,
                 (other ? kOtherKind : 0) | (cell.cellKind == 1 ? std::int64_t(cell.shown) : 0));
}

// Replaces the extra cells of a row. Missing columns are added first, each taking its kind from
// the cell that needs it; columns beyond the given cells are emptied at this row.
void RunTable::setExtraCells(std::size_t row, const std::vector<ExtraCell> &cells)
{
    Q_ASSERT(row < m_rowCount);
    while (m_extraColumns.size() < cells.size()) {
        const int kind = cells[m_extraColumns.size()].cellKind;
        TableColumn values(kind == 2 ? TableColumn::Storage::text : TableColumn::Storage::none);
        values.resize(m_rowCount);
        appendExtraColumn(kind, std::move(values));
    }
    for (std::size_t k = 0; k < m_extraColumns.size(); ++k) {
        if (k < cells.size()) {
            setExtraCell(row, k, cells[k]);
        } else if (extraColumn(k).hasTyped(row) || !extraColumn(k).isEmptyAt(row) || shownWord(m_extraColumns[k], row)) {
            // Reached only when the cell holds something, as mutableExtraColumn() would otherwise
            // copy a shared column for nothing.
            mutableExtraColumn(k).set(row, FormulaValue(), *m_pool);
            setShownWord(m_extraColumns[k], m_rowCount, *m_pool, row, 0);
        }
    }
}

// Joins the parts in order, with columns matched by index. The first part becomes the result and
// its pool takes in the texts of the others. The result is as wide as the widest part, and cells a
// part does not have are empty.
RunTable RunTable::concatenate(std::vector<RunTable> parts)
{
    if (parts.empty())
        return RunTable();
    RunTable out = std::move(parts[0]);
    std::size_t columns = out.columnCount();
    for (std::size_t p = 1; p < parts.size(); ++p)
        columns = std::max(columns, parts[p].columnCount());
    while (out.columnCount() < columns)
        out.appendColumn();
    for (std::size_t p = 1; p < parts.size(); ++p) {
        RunTable &part = parts[p];
        // Tables on one pool already agree on their ids, so no map is built and the ids are copied
        // directly.
        const bool samePool = part.m_pool == out.m_pool;
        const std::vector<std::uint32_t> idMap =
            samePool ? std::vector<std::uint32_t>() : out.m_pool->absorb(*part.m_pool);
        // The number of rows before this part. Every column is brought to `base` plus the part's
        // rows in this round, so the next part starts level.
        const std::size_t base = out.m_rowCount;
        for (std::size_t c = 0; c < columns; ++c) {
            TableColumn &column = out.mutableColumn(c);
            if (c < part.columnCount()) {
                column.append(part.column(c), *part.m_pool, *out.m_pool, samePool ? nullptr : &idMap);
            } else {
                column.resize(base + part.m_rowCount);
            }
        }
        out.m_rowCount = base + part.m_rowCount;
        if (!out.m_contexts.empty() || !part.m_contexts.empty()) {
            // When this part is the first with contexts, this adds the empty entries for the rows
            // before it.
            out.m_contexts.resize(base);
            for (std::size_t r = 0; r < part.m_rowCount; ++r)
                out.m_contexts.push_back(r < part.m_contexts.size() ? std::move(part.m_contexts[r])
                                                                    : std::vector<QStringList>());
        }
        // Extra columns line up by index too; a part without one gets empty cells there.
        while (out.m_extraColumns.size() < part.m_extraColumns.size()) {
            const ExtraColumn &model = part.m_extraColumns[out.m_extraColumns.size()];
            TableColumn values(model.values->storage() == TableColumn::Storage::text && model.cellKind == 2
                                   ? TableColumn::Storage::text
                                   : TableColumn::Storage::none);
            // Empty cells for the rows before this part; the loop below then adds the part's own
            // cells behind them.
            values.resize(base);
            out.m_extraColumns.push_back({model.cellKind, std::make_shared<TableColumn>(std::move(values)), nullptr});
        }
        for (std::size_t k = 0; k < out.m_extraColumns.size(); ++k) {
            ExtraColumn &to = out.m_extraColumns[k];
            const ExtraColumn *from = k < part.m_extraColumns.size() ? &part.m_extraColumns[k] : nullptr;
            const std::vector<std::uint32_t> *map = samePool ? nullptr : &idMap;
            if (from)
                own(to.values).append(*from->values, *part.m_pool, *out.m_pool, map);
            else
                own(to.values).resize(base + part.m_rowCount);
            if (from && from->shown && !to.shown) {
                // The earlier rows get unset words, which read as 0, the same as having had no
                // kind column.
                TableColumn kinds(TableColumn::Storage::integer);
                kinds.resize(base);
                to.shown = std::make_shared<TableColumn>(std::move(kinds));
            }
            if (to.shown) {
                // A part without a kind column still has to lengthen this one, or the next part's
                // words would land in the wrong rows.
                if (from && from->shown)
                    own(to.shown).append(*from->shown, *part.m_pool, *out.m_pool, map);
                else
                    own(to.shown).resize(base + part.m_rowCount);
            }
        }
    }
    return out;
}

// ---- TableRow

TableRow::TableRow(std::vector<FormulaValue> cells)
{
    // Makes a table of one row for cells that belong to no table, so that such a row reads like
    // any other. m_owned keeps that table alive for as long as m_table points to it.
    auto table = std::make_shared<RunTable>();
    table->appendRow(cells);
    m_table = table.get();
    m_owned = std::move(table);
}

// A row without a table has no context and no extra cells.
const std::vector<QStringList> &TableRow::context() const
{
    return m_table ? m_table->context(m_row) : noContext();
}

std::vector<ExtraCell> TableRow::extraCells() const
{
    return m_table ? m_table->extraCells(m_row) : std::vector<ExtraCell>();
}

std::vector<FormulaValue> TableRow::cells() const
{
    std::vector<FormulaValue> out(cellCount());
    for (std::size_t c = 0; c < out.size(); ++c)
        out[c] = cell(c);
    return out;
}

} // namespace qv
