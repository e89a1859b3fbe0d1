/*
 * Works out the columns a group stage leaves behind, checks its settings against the incoming
 * columns, and copies and converts them. The schema step changes the context in place, so
 * validation, which looks up source columns, needs the context as it was before that step.
 */
#include "core/model/group_config.h"

#include "core/model/json_object_reader.h"
#include "core/model/validation.h"

namespace qv {

void GroupConfig::applySchema(SchemaContext &context) const
{
    if (mode != GroupMode::aggregation)
        return;
    // Walks the incoming columns, not byColumns: columns c, a, b grouped by b, c give c, b. An id
    // that matches no column adds nothing.
    QList<ColumnDefinition> out;
    for (const auto &c : context.columns) {
        if (byColumns.contains(c.id))
            out.append(c);
    }
    for (const auto &a : aggs) {
        // The operator's fixed result type wins; otherwise the source column's type is taken, and
        // text remains when there is no such column.
        ColumnType type = ColumnType::text;
        if (const auto result = groupOperatorInfo(a.operator_).result)
            type = *result;
        else if (const ColumnDefinition *source = context.findColumn(a.sourceId))
            type = source->type;
        out.append(ColumnDefinition(a.name, type, a.id));
    }
    // Replaced only after the loop, because the source lookups need the incoming columns.
    context.columns = std::move(out);
}

bool GroupConfig::validate(const SchemaContext &context) const
{
    for (const auto &id : byColumns) {
        if (!context.findColumn(id))
            return false;
    }
    // Checked in every mode, although applySchema() uses the aggregations in aggregation mode
    // only.
    for (const auto &a : aggs) {
        if (!validateAggregation(a, context))
            return false;
    }
    return true;
}

GroupConfig GroupConfig::copy() const
{
    GroupConfig c;
    c.byColumns = byColumns;
    c.limit = limit;
    c.expandCount = expandCount;
    c.mode = mode;
    c.aggs = aggs;
    // Reset, not carried over from the source.
    c.hasFormula = false;
    return c;
}

GroupConfig groupConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    GroupConfig c;
    if (const Json *by = r.optionalArray("byColumns"))
        c.byColumns = r.textList(*by, "byColumns");
    c.limit = int(r.integer("limit", 0, 0, kIntMax));
    c.expandCount = int(r.integer("expandCount", 0, 0, kIntMax));
    c.mode = r.optionalEnum<GroupMode>("mode", GroupMode::aggregation);
    if (const Json *aggs = r.optionalArray("aggs"))
        c.aggs = r.list<Aggregation>(*aggs, "aggs", aggregationFromJson);
    c.hasFormula = r.requiredBool("hasFormula");
    return c;
}

Json groupConfigToJson(const GroupConfig &c)
{
    Json by = Json::array();
    for (const auto &id : c.byColumns)
        by.push_back(jsonOf(id));
    Json aggs = Json::array();
    for (const auto &a : c.aggs)
        aggs.push_back(aggregationToJson(a));
    Json j = Json::object();
    j["byColumns"] = std::move(by);
    j["limit"] = c.limit;
    j["expandCount"] = c.expandCount;
    j["mode"] = enumNameStd(c.mode);
    j["aggs"] = std::move(aggs);
    j["hasFormula"] = c.hasFormula;
    return j;
}

} // namespace qv
