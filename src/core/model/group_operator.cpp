/*
 * Looks up the label, formula function and column types of an aggregate operator in a fixed table.
 * The enum value is the index, so the rows must follow the declaration order of GroupOperator.
 */
#include "core/model/group_operator.h"

namespace qv {

const GroupOperatorInfo &groupOperatorInfo(GroupOperator op)
{
    using T = ColumnType;
    constexpr auto any = std::nullopt;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The date rows reuse MAX and MIN and differ from the number rows only in their types.
    static const GroupOperatorInfo table[] = {
        {QStringLiteral("max"), QStringLiteral("MAX"), T::number, T::number},
        {QStringLiteral("min"), QStringLiteral("MIN"), T::number, T::number},
        {QStringLiteral("sum"), QStringLiteral("SUM"), T::number, T::number},
        {QStringLiteral("count"), QStringLiteral("COUNT"), any, T::number},
        {QStringLiteral("count unique"), QStringLiteral("COUNTUNIQUE"), any, T::number},
        {QStringLiteral("max"), QStringLiteral("MAX"), T::date, T::date},
        {QStringLiteral("min"), QStringLiteral("MIN"), T::date, T::date},
        {QStringLiteral("first"), QStringLiteral("FIRST"), any, any},
        {QStringLiteral("last"), QStringLiteral("LAST"), any, any},
        {QStringLiteral("join"), QStringLiteral("JOIN"), any, T::text},
        {QStringLiteral("average"), QStringLiteral("AVERAGE"), T::number, T::number},
        {QStringLiteral("median"), QStringLiteral("MEDIAN"), T::number, T::number},
    };
    // Catches a missing or extra row, but not two rows in the wrong order.
    static_assert(std::size(table) == enumCount<GroupOperator>());
    return table[static_cast<int>(op)];
}

} // namespace qv
