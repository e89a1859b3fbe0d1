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

// A map from function name (matched exactly, letter case included) to function and hidden flag,
// iterated in registration order. Entries are never removed, so a pointer to one stays valid for the
// registry's lifetime; registering a present name replaces its function in place.
class FormulaRegistry {
public:
    // The process-wide registry, holding the built-in functions in the language's fixed order. It is
    // filled by the first call, once, even when threads make that call together.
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

} // namespace qv
