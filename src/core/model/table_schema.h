#pragma once

#include "core/model/column_definition.h"

#include <QList>
#include <QString>

namespace qv {

// The name under which the main table is known to exports and saved-table lookups.
inline QString mainTableName()
{
    return QStringLiteral("__MAIN_TABLE__");
}

// The name and columns of one table a stage or an export can use.
struct TableSchema {
    QString name;
    QList<ColumnDefinition> columns;

    bool operator==(const TableSchema &) const = default;
};

} // namespace qv
