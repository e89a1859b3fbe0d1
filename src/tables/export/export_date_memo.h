#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace qv {

// The encoded bytes of the date cells of one column already written by one run of rows, by their
// microseconds: tables mostly repeat their days, and each date otherwise goes through its format
// code. Direct mapped, so a lookup costs one slot: a date takes the slot of its hash from the one
// before. Texts longer than a slot are not kept. One memo serves one column on one thread.
class ExportDateMemo {
public:
    std::optional<std::string_view> find(std::int64_t micros) const
    {
        if (!m_slots)
            return std::nullopt;
        const Slot &s = m_slots[slotOf(micros)];
        if (!s.used || s.micros != micros)
            return std::nullopt;
        return std::string_view(s.bytes, s.size);
    }

    void store(std::int64_t micros, std::string_view bytes)
    {
        if (bytes.size() > sizeof(Slot::bytes))
            return;
        if (!m_slots)
            m_slots = std::make_unique<Slot[]>(kSlots);
        Slot &s = m_slots[slotOf(micros)];
        s.micros = micros;
        s.used = true;
        s.size = std::uint8_t(bytes.size());
        std::memcpy(s.bytes, bytes.data(), bytes.size());
    }

private:
    static constexpr unsigned kSlotBits = 10;
    static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;

    struct Slot {
        std::int64_t micros = 0;
        bool used = false;
        std::uint8_t size = 0;
        char bytes[54];
    };

    // Whole days are multiples of 86,400,000,000 microseconds: a multiplicative hash spreads them.
    static std::size_t slotOf(std::int64_t micros)
    {
        return std::size_t((std::uint64_t(micros) * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits));
    }

    std::unique_ptr<Slot[]> m_slots;
};

} // namespace qv
