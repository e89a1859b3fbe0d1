/*
 * Scans the entries one by one; set() overwrites a key already present, so remove can stop at the
 * first match.
 */
#include "core/formula/formula_state_map.h"

namespace qv {

void FormulaStateMap::remove(const QString &key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == key) {
            m_entries.erase(it);
            return;
        }
    }
}

std::any *FormulaStateMap::find(const QString &key)
{
    for (auto &e : m_entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

} // namespace qv
