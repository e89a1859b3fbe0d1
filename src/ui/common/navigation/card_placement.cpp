/*
 * Computes a card's rectangle from the free area and remembers its top edge for the next call.
 */
#include "ui/common/navigation/card_placement.h"

#include <algorithm>

namespace qv {

QRect CardPlacement::place(const QRect &free, QSize size)
{
    int top = free.y() + (free.height() - size.height()) / 2;
    // In a free height of 600 from 0, a card of 200 opens at 200; grown to 500 it rises to 100.
    if (m_settled && m_top && m_free == free)
        top = std::max(free.y(), std::min(*m_top, free.y() + free.height() - size.height()));
    m_top = top;
    m_free = free;
    return {free.x() + (free.width() - size.width()) / 2, top, size.width(), size.height()};
}

} // namespace qv
