#pragma once

#include "core/model/column_type.h"
#include "core/model/enum_names.h"

#include <QString>

#include <optional>

namespace qv {

// The aggregate functions of a group stage.
enum class GroupOperator { max, min, sum, count, countu, dtmax, dtmin, first, last, join, avg, median };

template <>
struct EnumNames<GroupOperator> {
    static constexpr std::array<std::string_view, 12> names{"max",   "min",   "sum",  "count", "countu", "dtmax",
                                                            "dtmin", "first", "last", "join",  "avg",    "median"};
};

struct GroupOperatorInfo {
    QString label;
    QString function;                  // the formula function computing the aggregate
    std::optional<ColumnType> accepts; // none: any column type
    std::optional<ColumnType> result;  // none: the source column's type
};

const GroupOperatorInfo &groupOperatorInfo(GroupOperator op);

} // namespace qv
