/*
 * Builds aggregations and converts them to and from JSON. Reading ends in the constructor, so the
 * rule for replacing the default id lives in one place.
 */
#include "core/model/aggregation.h"

#include "core/model/json_object_reader.h"
#include "core/model/new_id.h"

namespace qv {

// Any id other than "xxx" is kept, even an empty one.
Aggregation::Aggregation(QString name_, GroupOperator op, QString sourceId_, QString id_)
    : id(id_ == QLatin1String("xxx") ? newId() : std::move(id_)), sourceId(std::move(sourceId_)),
      name(std::move(name_)), operator_(op)
{ }

Aggregation aggregationFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    QString id = r.text("id", QStringLiteral("xxx"));
    QString sourceId = r.requiredText("sourceId");
    QString name = r.requiredText("name");
    const GroupOperator op = r.requiredEnum<GroupOperator>("operator");
    return Aggregation(std::move(name), op, std::move(sourceId), std::move(id));
}

Json aggregationToJson(const Aggregation &a)
{
    Json j = Json::object();
    // Writes the id given at construction, so once saved, a generated id stays the same on later
    // reads.
    j["id"] = jsonOf(a.id);
    j["sourceId"] = jsonOf(a.sourceId);
    j["name"] = jsonOf(a.name);
    j["operator"] = enumNameStd(a.operator_);
    return j;
}

} // namespace qv
