/*
 * Reads and writes the HTTP request settings of a column as a JSON object of nine keys. Both
 * directions take the fields in the same order, and a header whose value is not a text ends the
 * reading with a JsonReadError that names it.
 */
#include "core/model/webhook_config.h"

#include "core/model/json_object_reader.h"

namespace qv {

WebhookConfig webhookConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    WebhookConfig c;
    c.method = r.requiredEnum<WebhookMethod>("method");
    c.url = r.requiredText("url");
    const Json &headers = r.requiredObject("headers");
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (!it.value().is_string())
            throw JsonReadError(
                QStringLiteral("headers.") + QString::fromStdString(it.key()),
                QStringLiteral("expected a text, found %1").arg(JsonObjectReader::kindName(it.value())));
        c.headers.append({QString::fromStdString(it.key()), fromJsonText(it.value())});
    }
    c.body = r.text("body");
    c.valueType = r.requiredEnum<WebhookValueType>("valueType");
    // The range from 0 to kIntMax is handed to the reader so that the narrowing to int below
    // cannot change a number.
    c.sleep = int(r.integer("sleep", 0, 0, kIntMax));
    c.timeout = int(r.integer("timeout", 5000, 0, kIntMax));
    c.jsonPath = r.text("jsonPath");
    c.strip = r.boolean("strip", false);
    return c;
}

Json webhookConfigToJson(const WebhookConfig &c)
{
    Json headers = Json::object();
    // A name that stands twice in the list ends up once in the object, with its last value.
    for (const auto &[name, value] : c.headers)
        headers[toJsonText(name)] = jsonOf(value);
    Json j = Json::object();
    j["method"] = enumNameStd(c.method);
    j["url"] = jsonOf(c.url);
    j["headers"] = std::move(headers);
    j["body"] = jsonOf(c.body);
    j["valueType"] = enumNameStd(c.valueType);
    j["sleep"] = c.sleep;
    j["timeout"] = c.timeout;
    j["jsonPath"] = jsonOf(c.jsonPath);
    j["strip"] = c.strip;
    return j;
}

WebhookConfig copyWebhookConfig(const WebhookConfig &config)
{
    // Value type: the header list is copied with the record.
    return config;
}

} // namespace qv
