/*
 * Keeps the formula functions in a deque in registration order, with a hash from name to position
 * for lookup. instance() fills the shared registry on first use.
 */
#include "core/formula/formula_registry.h"

#include "core/formula/functions/function_groups.h"

namespace qv {

FormulaRegistry &FormulaRegistry::instance()
{
    // A function-local static: its initialiser runs once, and concurrent first callers wait for it.
    static FormulaRegistry registry = [] {
        // The built-in functions must register through the reference passed in; calling instance()
        // from there would re-enter this initialiser, which is undefined behaviour.
        FormulaRegistry filled;
        registerBuiltinFunctions(filled);
        return filled;
    }();
    return registry;
}

void FormulaRegistry::registerFunction(std::shared_ptr<const FormulaFunction> function, const QString &name,
                                       bool hidden)
{
    const auto it = m_index.constFind(name);
    if (it != m_index.cend()) {
        FormulaRegistryEntry &e = m_entries[size_t(*it)];
        e.function = std::move(function);
        e.hidden = hidden;
        return;
    }
    // The size before the append is the new entry's position, so the index is written first.
    m_index.insert(name, qsizetype(m_entries.size()));
    m_entries.push_back(FormulaRegistryEntry{name, std::move(function), hidden});
}

const FormulaRegistryEntry *FormulaRegistry::find(const QString &name) const
{
    const auto it = m_index.constFind(name);
    return it == m_index.cend() ? nullptr : &m_entries[size_t(*it)];
}

std::vector<const FormulaRegistryEntry *> FormulaRegistry::entries() const
{
    std::vector<const FormulaRegistryEntry *> out;
    out.reserve(m_entries.size());
    for (const FormulaRegistryEntry &e : m_entries)
        out.push_back(&e);
    return out;
}

} // namespace qv
