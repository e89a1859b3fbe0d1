/*
 * Holds the fixed data of each filter operator and answers which operators suit a column type. The
 * table in operatorInfo is the single source: operatorFits reads the type from it, and
 * operatorsByType builds its lists through operatorFits. Both tables are function statics, built
 * on first use and then kept, so the returned references stay valid for callers.
 */
#include "core/model/operator.h"

namespace qv {

const OperatorInfo &operatorInfo(Operator op)
{
    using T = ColumnType;
    // Rows must stand in the order of the Operator enumerators, because the enumerator's number is
    // the row index: numEq is 8 and picks the "=" row. Labels are not unique ("is" serves both
    // text and date), so a label alone does not identify an operator.
    static const OperatorInfo table[] = {
        {QStringLiteral("contains"), QStringLiteral("NOT(EQ(FIND(@value,@column),0))"), T::text},
        {QStringLiteral("does not contain"), QStringLiteral("NOT(FIND(@value,@column))"), T::text},
        {QStringLiteral("is"), QStringLiteral("EQ(@column,@value)"), T::text},
        {QStringLiteral("is not"), QStringLiteral("NOT(EQ(@column,@value))"), T::text},
        {QStringLiteral("starts with"), QStringLiteral("STARTSWITH(@value,@column)"), T::text},
        {QStringLiteral("ends with"), QStringLiteral("ENDSWITH(@value,@column)"), T::text},
        {QStringLiteral("pattern match"), QStringLiteral("REGEXMATCH(@column,@value)"), T::text},
        {QStringLiteral("pattern does not match"), QStringLiteral("NOT(REGEXMATCH(@column,@value))"), T::text},
        {QStringLiteral("="), QStringLiteral("EQ(@column,@value)"), T::number},
        {QStringLiteral("≠"), QStringLiteral("NOT(EQ(@column,@value))"), T::number},
        {QStringLiteral("<"), QStringLiteral("LT(@column,@value)"), T::number},
        {QStringLiteral(">"), QStringLiteral("GT(@column,@value)"), T::number},
        {QStringLiteral("≤"), QStringLiteral("LTE(@column,@value)"), T::number},
        {QStringLiteral("≥"), QStringLiteral("GTE(@column,@value)"), T::number},
        {QStringLiteral("is"), QStringLiteral("DTEQ(@column,@value,@wt)"), T::date},
        {QStringLiteral("is before"), QStringLiteral("DTLT(@column,@value,@wt)"), T::date},
        {QStringLiteral("is after"), QStringLiteral("DTGT(@column,@value,@wt)"), T::date},
        {QStringLiteral("is on or before"), QStringLiteral("DTLTE(@column,@value,@wt)"), T::date},
        {QStringLiteral("is on or after"), QStringLiteral("DTGTE(@column,@value,@wt)"), T::date},
        {QStringLiteral("is blank"), QStringLiteral("EQ(@column,\"\")"), std::nullopt},
        {QStringLiteral("is not blank"), QStringLiteral("NOT(EQ(@column,\"\"))"), std::nullopt},
    };
    // Catches a missing or surplus row at compile time, but not two rows that were swapped.
    static_assert(std::size(table) == enumCount<Operator>());
    return table[static_cast<int>(op)];
}

bool operatorFits(Operator op, ColumnType type)
{
    const auto &t = operatorInfo(op).type;
    // An operator without a type, such as isBlank, fits every column.
    return !t || *t == type;
}

const QList<Operator> &operatorsByType(ColumnType type)
{
    static const auto table = [] {
        std::array<QList<Operator>, enumCount<ColumnType>()> byType;
        for (std::size_t t = 0; t < byType.size(); ++t) {
            // Walking the operators in the inner loop keeps each list in declaration order. A
            // number column gets the six numeric operators followed by isBlank and isNotBlank,
            // eight in all.
            for (std::size_t o = 0; o < enumCount<Operator>(); ++o) {
                if (operatorFits(Operator(o), ColumnType(t)))
                    byType[t].append(Operator(o));
            }
        }
        return byType;
    }();
    return table[static_cast<std::size_t>(type)];
}

} // namespace qv
