#pragma once

#include "core/model/enum_names.h"

#include <QString>

namespace qv {

// The input offered to whoever runs a shared pipeline.
enum class ShareInputType { file, emptyFix, empty };

template <>
struct EnumNames<ShareInputType> {
    static constexpr std::array<std::string_view, 3> names{"file", "emptyFix", "empty"};
};

// The label of the share settings form.
QString shareInputTypeLabel(ShareInputType type);

} // namespace qv
