#pragma once

#include "core/table/zeroed_allocator.h"

#include <QString>
#include <QUtf8StringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

// The text of UTF-8 bytes that are a value of their own (a field, a cell), not the start of a
// stream: a leading EF BB BF is the character U+FEFF, which QString::fromUtf8 would drop as a
// byte-order mark. Malformed sequences become U+FFFD, as there.
QString utf8Text(QUtf8StringView bytes);

// Each distinct text once; ids are dense from 0 and never change. Id 0 is the empty text, null or
// not: there is one empty text, so texts compared by id agree with texts compared as texts.
//
// The texts lie one after another in blocks that never move: a text whose every unit is below 256
// (most texts) as one byte a character, any other as its UTF-16 units, behind a short length. A
// text costs its characters, a pointer and a slot of the hash index, about 20 bytes beside its
// characters, where a QString of its own would cost 40 or more; text() makes the QString on
// demand. Readers on several threads at once are safe; interning is not.
//
// The index is open addressing over 64-bit slots, each holding 32 bits of its text's hash beside
// the id, so a probe past another text and a regrowth of the index read no text. A pool joined from
// parts filled side by side (see joinAppended) has no index until it next interns, and may hold
// repeats: ids whose text an earlier id holds, which no column keeps. Its size is not a
// power of two (a hash is reduced by a multiply and a shift), so a large index takes about what its
// load needs.
class StringPool {
public:
    StringPool();
    ~StringPool();
    StringPool(const StringPool &) = delete;
    StringPool &operator=(const StringPool &) = delete;

    std::uint32_t intern(const QString &text);
    // A text given as UTF-8 bytes (a CSV field's); the same id as intern() of its decoded text.
    std::uint32_t internUtf8(QUtf8StringView text);
    QString text(std::uint32_t id) const;
    // A text as it is stored, for writers that encode it themselves without a QString: `size` bytes,
    // one a character (Latin-1) or, when `wide`, its UTF-16 units (not aligned). Empty for id 0.
    struct StoredBytes {
        const char *bytes = nullptr;
        std::size_t size = 0;
        bool wide = false;
    };
    StoredBytes storedBytes(std::uint32_t id) const
    {
        const char *at = entry(id);
        return at ? storedAt(at) : StoredBytes{};
    }
    // The text whose entry lies at `at`: its header (the length times 2, plus 1 for UTF-16 units, as
    // a base-128 varint), then its bytes.
    static StoredBytes storedAt(const char *at)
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
        return StoredBytes{at, std::size_t(v >> 1) * (wide ? 2 : 1), wide};
    }
    // Ask for what storedBytes(id) reads ahead of it, so that the waits for memory of texts read in
    // random order overlap: prefetchSlot() the place of the id's entry, some reads later prefetch()
    // the entry itself (which reads that place). Always inlined: GCC takes a function that only
    // prefetches for one without effect and drops the calls.
    [[gnu::always_inline]] void prefetchSlot(std::uint32_t id) const
    {
        if (std::size_t(id >> kIdShift) < m_ids.size())
            __builtin_prefetch(m_ids[id >> kIdShift].data() + (id & kIdMask));
    }
    [[gnu::always_inline]] void prefetch(std::uint32_t id) const { __builtin_prefetch(entry(id)); }
    std::uint32_t size() const { return m_count; }
    // Interns every text of `other`; gives the id here of each id there.
    std::vector<std::uint32_t> absorb(const StringPool &other);
    // The same, leaving `other` empty: where most of its texts are new here, its blocks become this
    // pool's and its texts stay where they lie, uncopied.
    std::vector<std::uint32_t> absorb(StringPool &&other);
    // Makes room in the index for `texts` texts in all, so that interning that many regrows nothing.
    void reserve(std::size_t texts);
    // Makes room for about `bytes` of texts in one block of a mapping of its own, taken only as it
    // is written (for the pool of one range of a conversion, which knows how many bytes its rows
    // hold). A pool that has texts already is left as it is.
    void reserveBytes(std::size_t bytes);

    // Joining pools filled side by side (the ranges of a parallel conversion), in three steps:
    //   seal() each part once it is filled (on its own thread);
    //   appendSealed() the parts here in their order (cheap: their texts are neither copied nor
    //   hashed), each giving the id here of its id 1, its ids following on;
    //   joinAppended() once, which finds on several threads each text met before and gives the id
    //   of its first occurrence.
    // The ids come out as one pass over the parts' texts in order would have given them, but that a
    // text met again keeps an id of its own, a repeat, which reads as its first occurrence and which
    // nothing should hold on to: map every appended id through what joinAppended() gives. Between
    // appendSealed() and joinAppended() the pool must not intern or absorb.
    //
    // The join needs no index of the whole pool, which for millions of distinct texts is the
    // largest thing in it: it drops the index, and the next intern builds it again.
    //
    // Gives the unused end of the last block back and drops the index: the pool can only be read
    // (or appended) afterwards.
    void seal();
    std::uint32_t appendSealed(StringPool &&part);
    // Runs `body(k)` for every k below `count`, side by side where it can.
    using ParallelFor = std::function<void(std::size_t count, const std::function<void(std::size_t)> &body)>;
    // The first occurrence of every id of a pool: itself, or for a repeat the id it repeats.
    class FirstIds {
    public:
        std::uint32_t operator()(std::uint32_t id) const
        {
            if (id < m_from || !m_pool->isRepeat(id))
                return id; // held before the join, or a first occurrence
            return firstOfRepeat(id);
        }

        // The first occurrences of ids [begin, end), in order, into `out`: for mapping many cells.
        void fill(std::uint32_t begin, std::uint32_t end, std::vector<std::uint32_t> &out) const;

    private:
        friend class StringPool;
        std::uint32_t firstOfRepeat(std::uint32_t id) const;
        const StringPool *m_pool = nullptr;
        std::uint32_t m_from = 0; // the first id the join appended
        // By id: the first occurrence of a repeat; untouched (and taking no memory) elsewhere.
        std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> m_first;
    };
    FirstIds joinAppended(const ParallelFor &parallel);
    // Whether an id repeats a text of a smaller id (see joinAppended).
    bool isRepeat(std::uint32_t id) const
    {
        return std::size_t(id >> 6) < m_repeats.size() && ((m_repeats[id >> 6] >> (id & 63)) & 1);
    }
    // How many of ids [begin, end) are repeats.
    std::size_t repeatsIn(std::uint32_t begin, std::uint32_t end) const;
    // Heap bytes the pool holds, about (its blocks, id table and hash index).
    std::size_t heapBytes() const;

private:
    // Where a text lies: its header (the length times 2, plus 1 for UTF-16 units, as a base-128
    // varint) and then its bytes. Null for the empty text.
    const char *entry(std::uint32_t id) const { return m_ids[id >> kIdShift][id & kIdMask]; }
    // Interns a text in its stored form (`wide`: UTF-16 units), its hash given.
    std::uint32_t internStored(const char *bytes, std::size_t size, bool wide, std::uint64_t hash);
    // The id of a stored text, or kAbsent with `slot` the free slot where it would go.
    std::uint32_t find(const char *bytes, std::size_t size, bool wide, std::uint32_t hash32, std::size_t &slot) const;
    // Gives a new id to the text whose entry lies at `at`, in the free `slot` find() gave.
    std::uint32_t insertAt(const char *at, std::uint32_t hash32, std::size_t slot);
    static constexpr std::uint32_t kAbsent = UINT32_MAX;
    char *allocate(std::size_t bytes);
    void addId(const char *at);
    // Back to the state of a new pool.
    void clear();
    void rehash(std::size_t slotCount);
    std::size_t slotOf(std::uint32_t hash32) const
    {
        return std::size_t((std::uint64_t(hash32) * m_slots.size()) >> 32);
    }

    static constexpr unsigned kIdShift = 16;
    static constexpr std::uint32_t kIdMask = (1u << kIdShift) - 1;

    // A block from the heap, or a mapping of its own of `mappedBytes`.
    struct FreeBlock {
        std::size_t mappedBytes = 0;
        void operator()(char *p) const noexcept
        {
            if (mappedBytes)
                unmapPages(p, mappedBytes);
            else
                std::free(p);
        }
    };
    using Block = std::unique_ptr<char[], FreeBlock>;
    // The sealed parts appended and not yet indexed: their ids, and their blocks, kept apart until
    // the index tells how many of their texts are first occurrences.
    struct Appended {
        std::uint32_t firstId;
        std::uint32_t count;
        std::vector<Block> blocks;
        std::size_t blockTotal;
    };
    // Builds the index again where a join dropped it.
    void ensureIndexed()
    {
        if (!m_indexed)
            rebuildIndex();
    }
    void rebuildIndex();

    std::vector<Block> m_blocks;
    std::vector<Appended> m_appended;
    bool m_sealed = false;
    bool m_indexed = true;
    std::vector<std::uint64_t> m_repeats; // a bit per id (none past its end): a repeat
    std::size_t m_blockTotal = 0; // bytes of all blocks, taken ones included
    char *m_free = nullptr;      // the next byte of the last block
    std::size_t m_freeLeft = 0;  // bytes left there
    std::size_t m_blockBytes = 0;
    std::vector<std::vector<const char *>> m_ids; // segments of 2^kIdShift entries
    std::uint32_t m_count = 0;
    // Open addressing: the text's hash in the high 32 bits, its id + 1 in the low ones; 0 is free.
    std::vector<std::uint64_t, ZeroedAllocator<std::uint64_t>> m_slots;
};

} // namespace qv
