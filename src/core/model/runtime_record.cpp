/*
 * Converts a pipeline's run settings between memory and JSON. Only the load settings, column
 * mappings, variable values and row limit make the round trip; the run-only members are left out
 * on writing and keep their defaults on reading. Both maps are rebuilt entry by entry in the order
 * in which the JSON object is iterated.
 */
#include "core/model/runtime_record.h"

#include "core/model/json_object_reader.h"

#include <limits>

namespace qv {

// Parameters share the members' names: inside the parentheses the name means the parameter.
// Members not listed here, such as prepareOnly and ready, take their defaults from the class.
RuntimeRecord::RuntimeRecord(LoadConfig loadConfig, OrderedMap<ColumnMapping> mappings, OrderedMap<QString> variables,
                             std::optional<std::int64_t> limit, std::optional<ShareSettings> shareSettings,
                             QString routeName, std::function<void()> onComplete)
    : loadConfig(std::move(loadConfig)), mapColumnConfig(std::move(mappings)), variables(std::move(variables)),
      limit(limit), shareSettings(std::move(shareSettings)), routeName(std::move(routeName)),
      onComplete(std::move(onComplete))
{ }

RuntimeRecord defaultRuntimeRecord()
{
    return RuntimeRecord(LoadConfig{}, {}, {});
}

RuntimeRecord runtimeRecordFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    const LoadConfig load = r.nested(r.requiredObject("loadConfig"), "loadConfig", loadConfigFromJson);

    OrderedMap<ColumnMapping> mappings;
    const Json &m = r.requiredObject("mapColumnConfig");
    for (auto it = m.begin(); it != m.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        // The column id is data rather than a fixed key, so it is added to the error path by hand.
        // A failure at key "k" of column "c1" leaves the callback as "c1.k", and the outer key is
        // passed to nested.
        const ColumnMapping cm = r.nested(it.value(), "mapColumnConfig", [&](const Json &v) {
            try {
                return columnMappingFromJson(v);
            } catch (const JsonReadError &e) {
                throw e.within(id);
            }
        });
        mappings.set(id, cm);
    }

    OrderedMap<QString> variables;
    const Json &vars = r.requiredObject("variables");
    for (auto it = vars.begin(); it != vars.end(); ++it) {
        // Values are stored as entered text, so a number, a boolean or null is refused rather than
        // converted.
        if (!it.value().is_string())
            throw JsonReadError(
                QStringLiteral("variables.") + QString::fromStdString(it.key()),
                QStringLiteral("expected a text, found %1").arg(JsonObjectReader::kindName(it.value())));
        variables.set(QString::fromStdString(it.key()), fromJsonText(it.value()));
    }

    // The limit stays 64-bit and is not narrowed to int as the load settings' counts are.
    const auto limit = r.optionalInteger("limit", 0, std::numeric_limits<std::int64_t>::max());
    return RuntimeRecord(load, std::move(mappings), std::move(variables), limit);
}

Json runtimeRecordToJson(const RuntimeRecord &record)
{
    Json j = Json::object();
    j["loadConfig"] = loadConfigToJson(record.loadConfig);
    Json m = Json::object();
    for (const auto &[id, mapping] : record.mapColumnConfig)
        m[toJsonText(id)] = columnMappingToJson(mapping);
    j["mapColumnConfig"] = std::move(m);
    Json v = Json::object();
    for (const auto &[id, value] : record.variables)
        v[toJsonText(id)] = jsonOf(value);
    j["variables"] = std::move(v);
    // No limit and a limit of 0 stay distinct: the first is written as null, the second as 0.
    j["limit"] = record.limit ? Json(*record.limit) : Json(nullptr);
    return j;
}

} // namespace qv
