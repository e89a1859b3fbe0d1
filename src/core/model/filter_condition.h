#pragma once

#include "core/model/json.h"
#include "core/model/operator.h"

#include <QString>

#include <vector>

namespace qv {

// One node of a condition tree: a group ("AND"/"OR" over its children) or a leaf comparing one
// column with a value or, with `useVar`, with the variable whose id is `value`.
struct FilterCondition {
    QString op = QStringLiteral("AND");
    std::vector<FilterCondition> conditions;
    QString columnId;
    QString value;
    Operator operator_ = Operator::textEqual; // stored as "operator"
    bool caseSensitive = true;                // false: a text column is compared in lower case
    bool group = false;
    bool useVar = false;

    explicit FilterCondition(bool isGroup = false) : group(isGroup) { }

    bool operator==(const FilterCondition &) const = default;
};

// Condition trees come from shared documents too; a deeper tree fails the read instead of
// exhausting the stack of the recursive reader, writer and checks.
inline constexpr int kMaxConditionDepth = 200;

FilterCondition filterConditionFromJson(const Json &json);
Json filterConditionToJson(const FilterCondition &condition);
// A deep copy of the whole tree.
FilterCondition copyFilterCondition(const FilterCondition &condition);

} // namespace qv
