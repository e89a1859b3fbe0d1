#pragma once

#include "core/model/enum_names.h"

namespace qv {

// aggregation: one row per group with the group columns and one column per aggregation;
// topn: the first `limit` rows of each group; expand: each group followed by `expandCount` rows
// that carry only the group columns' values.
enum class GroupMode { aggregation, topn, expand };

template <>
struct EnumNames<GroupMode> {
    static constexpr std::array<std::string_view, 3> names{"aggregation", "topn", "expand"};
};

} // namespace qv
