#pragma once

#include "core/model/column_definition.h"
#include "core/model/column_type.h"
#include "core/model/enum_names.h"

#include <QString>

#include <array>

namespace qv {

// What the row conversion does with a file value that does not convert to its column's type.
// Declaration order is the order of the "Invalid data handling" menu and of the default choice.
enum class InvalidOp { stop, skip, setEmpty, setZero, stopD, skipD, setEmptyD };

template <>
struct EnumNames<InvalidOp> {
    static constexpr std::array<std::string_view, 7> names{"stop",  "skip",  "setEmpty", "setZero",
                                                           "stopD", "skipD", "setEmptyD"};
};

struct InvalidOpInfo {
    const char16_t *label; // the menu text
    ColumnType columnType; // the columns that offer it
};

inline constexpr std::array<InvalidOpInfo, 7> kInvalidOps{{
    {u"Stop execution", ColumnType::number},
    {u"Skip row", ColumnType::number},
    {u"Set to empty", ColumnType::number},
    {u"Set to 0", ColumnType::number},
    {u"Stop execution", ColumnType::date},
    {u"Skip row", ColumnType::date},
    {u"Set to empty", ColumnType::date},
}};

inline QString invalidOpLabel(InvalidOp op)
{
    return QString::fromUtf16(kInvalidOps[std::size_t(op)].label);
}

inline ColumnType invalidOpColumnType(InvalidOp op)
{
    return kInvalidOps[std::size_t(op)].columnType;
}

inline bool invalidOpAppliesTo(InvalidOp op, const ColumnDefinition &column)
{
    return invalidOpColumnType(op) == column.type;
}

} // namespace qv
