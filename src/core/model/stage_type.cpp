/*
 * Supplies display data and a printable name for each stage kind, the first from a fixed table,
 * the second from the enum's value name.
 */
#include "core/model/stage_type.h"

namespace qv {

const StageTypeInfo &stageTypeInfo(StageType type)
{
    // Rows must follow the order of StageType, since the enum value is the index: updateColumn is
    // 3 and takes the fourth row. The table is built once, so returned references stay valid
    // between calls.
    static const StageTypeInfo table[] = {
        {QStringLiteral("Filter"), QStringLiteral("filter records with given conditions"), QStringLiteral("bb:gg:oo"),
         QStringLiteral("bb:gg")},
        {QStringLiteral("Sort"), QStringLiteral("sort rows base on conditions"), QStringLiteral("bb:gg:oo"),
         QStringLiteral("oo:gg:bb")},
        {QStringLiteral("Add Column"), QStringLiteral("add a new column to table"), QStringLiteral("bb:gg:oo"),
         QStringLiteral("bb:gg:oo|v2")},
        {QStringLiteral("Update Column"), QStringLiteral("update column to table"), QStringLiteral("bb:gg:oo"),
         QStringLiteral("bc:gh:op")},
        {QStringLiteral("Group"), QStringLiteral("group rows"), QStringLiteral("bb:bg:bo"), QStringLiteral("bb|v3")},
    };
    return table[static_cast<int>(type)];
}

QString stageTypeText(StageType type)
{
    return QStringLiteral("StageType.") + enumName(type);
}

} // namespace qv
