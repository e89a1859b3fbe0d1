#pragma once

#include <QString>

#include <any>
#include <utility>
#include <vector>

namespace qv {

// Keys of the state that functions keep between the evaluations of one call site.
inline const QString kSequenceStateKey = QStringLiteral("__SEQ__");
inline const QString kRandomStateKey = QStringLiteral("__RGEN__");
inline const QString kFakerStateKey = QStringLiteral("__FAKER__");

// The state map of one function call site: made empty with the call node and kept for as long as the
// parsed tree lives, so a fill that parses once carries sequences and generators across its rows.
// Holds a handful of entries at most, so a vector beats a hash.
class FormulaStateMap {
public:
    bool contains(const QString &key) const { return find(key) != nullptr; }

    // The entry under `key` when it holds a T, else nullptr.
    template <typename T>
    T *get(const QString &key)
    {
        std::any *a = find(key);
        return a ? std::any_cast<T>(a) : nullptr;
    }

    template <typename T>
    T &set(const QString &key, T value)
    {
        if (std::any *a = find(key)) {
            *a = std::move(value);
            return *std::any_cast<T>(a);
        }
        m_entries.emplace_back(key, std::move(value));
        return *std::any_cast<T>(&m_entries.back().second);
    }

    void remove(const QString &key);

    bool isEmpty() const { return m_entries.empty(); }

    // Position of a column id found at an earlier row; only a hint, always checked before use.
    int columnHint = -1;

private:
    std::any *find(const QString &key);
    const std::any *find(const QString &key) const { return const_cast<FormulaStateMap *>(this)->find(key); }

    std::vector<std::pair<QString, std::any>> m_entries;
};

} // namespace qv
