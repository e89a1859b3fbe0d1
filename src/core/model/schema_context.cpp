/*
 * Looks up columns, tables and variables by exact match, with the first match winning.
 */
#include "core/model/schema_context.h"

namespace qv {

const ColumnDefinition *SchemaContext::findColumn(const QString &id) const
{
    if (columnIndex) {
        // The index alone decides here, with no fallback scan, so it must match the columns
        // exactly; a stale position would yield the wrong column.
        const auto found = columnIndex->constFind(id);
        return found == columnIndex->constEnd() ? nullptr : &columns[*found];
    }
    for (const auto &c : columns) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

const TableSchema *SchemaContext::findTable(const QString &name) const
{
    for (const auto &t : tableSchemas) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

bool SchemaContext::hasVariable(const QString &id) const
{
    for (const auto &v : variables) {
        if (v.id == id)
            return true;
    }
    return false;
}

SchemaContext SchemaContext::withoutTables() const
{
    // Values are matched to members by position; columnIndex, being last and omitted, becomes
    // null.
    return SchemaContext{columns, {}, variables, session, wideLayout};
}

} // namespace qv
