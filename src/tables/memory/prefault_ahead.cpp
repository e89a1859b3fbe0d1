#include "tables/memory/prefault_ahead.h"

#include "core/table/large_pages.h"
#include "tables/memory/page_prefault.h"

#include <algorithm>
#include <cstdint>

namespace qv {

namespace {

// A stretch: whole large pages, so each one can be a large page.
constexpr std::size_t kStretch = std::size_t(4) << 20;
constexpr std::size_t kLargePage = std::size_t(2) << 20;

} // namespace

PrefaultAhead::PrefaultAhead(void *data, std::size_t capacityBytes)
    : m_data(static_cast<char *>(data)), m_capacity(capacityBytes)
{
    if (!m_data || m_capacity < kStretch) {
        m_next = ~std::size_t(0); // small: the normal page by page mapping is cheap enough
        return;
    }
    adviseLargePages(m_data, m_capacity);
}

void PrefaultAhead::advance(std::size_t usedBytes)
{
    // Map from the used end up to the next large-page boundary past one stretch.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(m_data) + usedBytes;
    std::uintptr_t to = (from + kStretch) & ~(kLargePage - 1);
    to = std::min<std::uintptr_t>(to, reinterpret_cast<std::uintptr_t>(m_data) + m_capacity);
    if (to > from)
        prefaultForWriting(reinterpret_cast<void *>(from), to - from, PageSize::normal);
    // Come back when half of the stretch is filled, so the filling never meets unmapped pages.
    m_next = to - reinterpret_cast<std::uintptr_t>(m_data);
    m_next = m_next > kStretch / 2 + usedBytes ? m_next - kStretch / 2 : usedBytes + 1;
    if (to >= reinterpret_cast<std::uintptr_t>(m_data) + m_capacity)
        m_next = ~std::size_t(0);
}

} // namespace qv
