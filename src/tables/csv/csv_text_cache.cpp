#include "tables/csv/csv_text_cache.h"

#include "tables/csv/csv_field_text.h"

#include <cstring>

namespace qv {

QString CsvTextCache::text(QUtf8StringView field)
{
    const qsizetype n = field.size();
    if (n > kMaxKeyBytes)
        return made(field);
    if (!m_slots)
        m_slots.reset(new Slot[kSlots]); // on first use: most columns of a table are no text columns
    // FNV-1a over the bytes.
    std::uint32_t h = 2166136261u;
    for (const char c : field)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    Slot &slot = m_slots[(h ^ (h >> 16)) & (kSlots - 1)];
    if (slot.length == n && std::memcmp(slot.key, field.data(), std::size_t(n)) == 0)
        return slot.text;
    slot.text = made(field);
    slot.length = std::uint8_t(n);
    std::memcpy(slot.key, field.data(), std::size_t(n));
    return slot.text;
}

QString CsvTextCache::made(QUtf8StringView field)
{
    // The string's header, its UTF-16 units with a terminator, and the allocator's bookkeeping.
    m_madeBytes += (16 + 2 * std::size_t(field.size() + 1) + 8 + 15) & ~std::size_t(15);
    return csvFieldString(field);
}

} // namespace qv
