/*
 * Checks, copies and stores a list of sort conditions, handing each element to the sort
 * condition's own JSON functions.
 */
#include "core/model/sort_config.h"

#include "core/model/json_object_reader.h"

namespace qv {

bool SortConfig::validate(const SchemaContext &context) const
{
    // An empty list passes, since only a condition naming an unknown column fails.
    for (const auto &c : conditions) {
        if (!context.findColumn(c.columnId))
            return false;
    }
    return true;
}

SortConfig SortConfig::copy() const
{
    SortConfig c;
    c.conditions = conditions;
    // The stored flag is not carried over, so a copy can differ from its source under operator==.
    c.hasFormula = false;
    return c;
}

SortConfig sortConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    SortConfig c;
    c.conditions = r.list<SortCondition>(r.requiredArray("conditions"), "conditions", sortConditionFromJson);
    c.hasFormula = r.requiredBool("hasFormula");
    return c;
}

Json sortConfigToJson(const SortConfig &c)
{
    Json conditions = Json::array();
    for (const auto &s : c.conditions)
        conditions.push_back(sortConditionToJson(s));
    Json j = Json::object();
    j["hasFormula"] = c.hasFormula;
    j["conditions"] = std::move(conditions);
    return j;
}

} // namespace qv
