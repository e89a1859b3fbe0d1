#pragma once

#include "core/model/group_operator.h"
#include "core/model/json.h"

#include <QString>

namespace qv {

// One aggregate of a group stage; `id` is the id of the column it produces.
struct Aggregation {
    QString id;
    QString sourceId;
    QString name;
    GroupOperator operator_ = GroupOperator::count; // stored as "operator"

    // The id "xxx" (the default) is replaced by newId().
    Aggregation(QString name, GroupOperator op, QString sourceId, QString id = QStringLiteral("xxx"));

    bool operator==(const Aggregation &) const = default;
};

// A stored aggregation without id, or with "xxx", gets a new id on every read.
Aggregation aggregationFromJson(const Json &json);
Json aggregationToJson(const Aggregation &aggregation);

} // namespace qv
