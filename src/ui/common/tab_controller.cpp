/*
 * Accepts only a new index in range and signals that change.
 */
#include "ui/common/tab_controller.h"

namespace qv {

void TabController::setIndex(int index)
{
    if (index < 0 || index >= m_count || index == m_index)
        return;
    m_index = index;
    emit indexChanged(index);
}

} // namespace qv
