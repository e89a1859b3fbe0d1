/*
 * Converts a column update to and from JSON, leaving the column and the filter to their own
 * readers and writers; without a filter every row is updated, and null is written.
 */
#include "core/model/column_updater.h"

#include "core/model/json_object_reader.h"

namespace qv {

ColumnUpdater columnUpdaterFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    ColumnUpdater u{r.nested(r.requiredObject("column"), "column", columnFromJson), std::nullopt};
    if (const Json *f = r.optionalObject("filter"))
        u.filter = r.nested(*f, "filter", filterConditionFromJson);
    return u;
}

Json columnUpdaterToJson(const ColumnUpdater &u)
{
    Json j = Json::object();
    j["column"] = columnToJson(u.column);
    j["filter"] = u.filter ? filterConditionToJson(*u.filter) : Json(nullptr);
    return j;
}

} // namespace qv
