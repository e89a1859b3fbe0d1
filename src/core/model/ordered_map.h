#pragma once

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace qv {

// A map from text keys that keeps the order in which keys were first inserted, as stored records
// do. Small by nature (one entry per column or variable), so lookups are linear.
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    V *find(const QString &key)
    {
        for (auto &e : m_entries)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    const V *find(const QString &key) const { return const_cast<OrderedMap *>(this)->find(key); }
    bool contains(const QString &key) const { return find(key) != nullptr; }

    // Replaces the value of a present key in place; appends a new key at the end.
    void set(const QString &key, V value)
    {
        if (V *v = find(key))
            *v = std::move(value);
        else
            m_entries.emplace_back(key, std::move(value));
    }

    template <typename Pred>
    void removeIf(Pred pred)
    {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), pred), m_entries.end());
    }

    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool empty() const { return m_entries.empty(); }

    bool operator==(const OrderedMap &) const = default;

private:
    std::vector<Entry> m_entries;
};

} // namespace qv
