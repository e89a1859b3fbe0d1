/*
 * Declares a plain sort key, compared member by member, and the two functions that store it as
 * JSON.
 */
#pragma once

#include "core/model/json.h"

#include <QString>

namespace qv {

// One sort key.
struct SortCondition {
    QString columnId;
    bool ascending = true;

    bool operator==(const SortCondition &) const = default;
};

SortCondition sortConditionFromJson(const Json &json);
Json sortConditionToJson(const SortCondition &condition);

} // namespace qv
