/*
 * Checks, copies and converts a filter stage's settings, handing the condition tree to the shared
 * condition functions.
 */
#include "core/model/filter_config.h"

#include "core/model/json_object_reader.h"
#include "core/model/validation.h"

namespace qv {

bool FilterConfig::validate(const SchemaContext &context) const
{
    return validateFilterCondition(condition, context);
}

FilterConfig FilterConfig::copy() const
{
    FilterConfig c;
    c.condition = copyFilterCondition(condition);
    // Set without looking at the source, so the copy of a filter with hasFormula false does not
    // compare equal to it.
    c.hasFormula = true;
    return c;
}

FilterConfig filterConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    FilterConfig c;
    // Unlike most fields inside the tree, the root condition must be present.
    c.condition = r.nested(r.requiredObject("condition"), "condition", filterConditionFromJson);
    c.hasFormula = r.requiredBool("hasFormula");
    return c;
}

Json filterConfigToJson(const FilterConfig &c)
{
    Json j = Json::object();
    j["condition"] = filterConditionToJson(c.condition);
    j["hasFormula"] = c.hasFormula;
    return j;
}

} // namespace qv
