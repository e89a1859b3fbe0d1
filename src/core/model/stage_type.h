#pragma once

#include "core/model/enum_names.h"

#include <QString>

namespace qv {

// The kind of a stage; the order is the stored index of the configuration kinds.
enum class StageType { filter, sort, addColumn, updateColumn, group };

template <>
struct EnumNames<StageType> {
    static constexpr std::array<std::string_view, 5> names{"filter", "sort", "addColumn", "updateColumn", "group"};
};

// Display data of a stage kind. The patterns are the small before/after tables the stage type
// chooser draws.
struct StageTypeInfo {
    QString title;
    QString description;
    QString beforePattern;
    QString afterPattern;
};

const StageTypeInfo &stageTypeInfo(StageType type);

// "StageType." followed by the value name.
QString stageTypeText(StageType type);

} // namespace qv
