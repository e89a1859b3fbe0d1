/*
 * Converts a condition tree to and from JSON by recursion, one call per node. The reader carries
 * the depth along and throws once a tree exceeds the limit; the writer emits the same set of keys
 * for groups and leaves.
 */
#include "core/model/filter_condition.h"

#include "core/model/json_object_reader.h"

namespace qv {

namespace {

FilterCondition readCondition(const Json &json, int depth)
{
    const JsonObjectReader r(json);
    FilterCondition c(r.requiredBool("group"));
    c.op = r.text("op", QStringLiteral("AND"));
    if (const Json *children = r.optionalArray("conditions")) {
        // The root has depth 1, so a node at depth 200 may still have an empty "conditions" array,
        // but a single child there fails the read before the recursion goes further.
        if (!children->empty() && depth >= kMaxConditionDepth)
            throw JsonReadError(QStringLiteral("conditions"),
                                QStringLiteral("conditions nested deeper than %1 levels").arg(kMaxConditionDepth));
        const auto list = r.list<FilterCondition>(*children, "conditions",
                                                  [depth](const Json &j) { return readCondition(j, depth + 1); });
        c.conditions.assign(list.begin(), list.end());
    }
    c.columnId = r.text("columnId");
    c.value = r.text("value");
    c.caseSensitive = r.boolean("caseSensitive", true);
    // A missing operator reads as textEqual, which also lets a group be stored without one.
    c.operator_ = r.optionalEnum<Operator>("operator", Operator::textEqual);
    c.useVar = r.boolean("useVar", false);
    return c;
}

} // namespace

FilterCondition filterConditionFromJson(const Json &json)
{
    return readCondition(json, 1);
}

Json filterConditionToJson(const FilterCondition &c)
{
    // A leaf has no children and gets an empty array, not null.
    Json children = Json::array();
    for (const auto &child : c.conditions)
        children.push_back(filterConditionToJson(child));
    Json j = Json::object();
    j["op"] = jsonOf(c.op);
    j["conditions"] = std::move(children);
    j["columnId"] = jsonOf(c.columnId);
    j["value"] = jsonOf(c.value);
    j["operator"] = enumNameStd(c.operator_);
    j["caseSensitive"] = c.caseSensitive;
    j["group"] = c.group;
    j["useVar"] = c.useVar;
    return j;
}

FilterCondition copyFilterCondition(const FilterCondition &condition)
{
    // The children are held by value: copying the node copies the tree.
    return condition;
}

} // namespace qv
