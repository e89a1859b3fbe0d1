#pragma once

#include "core/formula/formula_function.h"

#include <QHash>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

namespace qv {

struct FormulaRegistryEntry {
    QString name;
    std::shared_ptr<const FormulaFunction> function;
    bool hidden = false;
};

// The process-wide map from function name (matched exactly, letter case included) to function and
// hidden flag, iterated in registration order. Entries are never removed, so a pointer to one stays
// valid for the whole process; registering a present name replaces its function in place.
class FormulaRegistry {
public:
    static FormulaRegistry &instance();

    void registerFunction(std::shared_ptr<const FormulaFunction> function, const QString &name, bool hidden);
    const FormulaRegistryEntry *find(const QString &name) const;
    const FormulaFunction *function(const QString &name) const
    {
        const FormulaRegistryEntry *e = find(name);
        return e ? e->function.get() : nullptr;
    }
    // In registration order.
    std::vector<const FormulaRegistryEntry *> entries() const;
    int size() const { return int(m_entries.size()); }

private:
    std::deque<FormulaRegistryEntry> m_entries;
    QHash<QString, qsizetype> m_index;
};

// Fills the registry with the 62 built-in functions in their fixed order. The registry is filled
// once; later calls change nothing.
void registerBuiltinFunctions();

} // namespace qv
