/*
 * Converts one sort key to and from its JSON object; reading asks for both fields as required, so
 * the in-memory default fills no gap.
 */
#include "core/model/sort_condition.h"

#include "core/model/json_object_reader.h"

namespace qv {

SortCondition sortConditionFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    return SortCondition{r.requiredText("columnId"), r.requiredBool("ascending")};
}

Json sortConditionToJson(const SortCondition &c)
{
    Json j = Json::object();
    j["columnId"] = jsonOf(c.columnId);
    j["ascending"] = c.ascending;
    return j;
}

} // namespace qv
