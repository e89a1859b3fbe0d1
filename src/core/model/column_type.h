#pragma once

#include "core/model/enum_names.h"

namespace qv {

// The value kind of a column or variable.
enum class ColumnType { text, number, date };

template <>
struct EnumNames<ColumnType> {
    static constexpr std::array<std::string_view, 3> names{"text", "number", "date"};
};

} // namespace qv
