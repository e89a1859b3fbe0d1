/*
 * Validates, copies and stores a configuration that updates an existing column, with an optional
 * filter.
 */
#include "core/model/update_column_config.h"

#include "core/model/json_object_reader.h"
#include "core/model/validation.h"

namespace qv {

bool UpdateColumnConfig::validate(const SchemaContext &context) const
{
    // The column must already be in the context, the reverse of an added column, whose id must be
    // new.
    if (!context.findColumn(updater.column.id))
        return false;
    // Having no filter passes; the dereference runs only when one is present.
    return !updater.filter || validateFilterCondition(*updater.filter, context);
}

UpdateColumnConfig UpdateColumnConfig::copy() const
{
    UpdateColumnConfig c;
    c.updater.column = copyColumn(updater.column);
    if (updater.filter)
        c.updater.filter = copyFilterCondition(*updater.filter);
    // The flag is not carried over, so a copy of a configuration that had it set compares unequal.
    c.hasFormula = false;
    return c;
}

UpdateColumnConfig updateColumnConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    UpdateColumnConfig c;
    c.updater = r.nested(r.requiredObject("updater"), "updater", columnUpdaterFromJson);
    c.hasFormula = r.requiredBool("hasFormula");
    return c;
}

Json updateColumnConfigToJson(const UpdateColumnConfig &c)
{
    Json j = Json::object();
    j["updater"] = columnUpdaterToJson(c.updater);
    j["hasFormula"] = c.hasFormula;
    return j;
}

} // namespace qv
