#pragma once

#include "core/model/column_definition.h"
#include "core/model/table_schema.h"

#include <QHash>
#include <QList>

namespace qv {

class AppSession;

// What a stage or an export sees while a pipeline is checked or edited. The session and the
// layout flag are carried for the stage editors; validation reads neither.
struct SchemaContext {
    QList<ColumnDefinition> columns; // the main table's columns at this point, in table order
    QList<TableSchema> tableSchemas; // tables exports may name, in the order they came to be
    QList<ColumnDefinition> variables;
    AppSession *session = nullptr; // not owned
    bool wideLayout = false;
    // The ids of `columns` to the position of the first column of each, while a walk over many
    // stages keeps it in step with them; without it a look-up reads the columns in order.
    const QHash<QString, qsizetype> *columnIndex = nullptr; // not owned

    // The first column with this id, or nullptr.
    const ColumnDefinition *findColumn(const QString &id) const;
    // The first table with this name, or nullptr.
    const TableSchema *findTable(const QString &name) const;
    bool hasVariable(const QString &id) const;
    // The same columns, variables, session and flag, with no tables and no index: what each stage
    // starts from.
    SchemaContext withoutTables() const;
};

} // namespace qv
