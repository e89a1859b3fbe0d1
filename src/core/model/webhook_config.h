#pragma once

#include "core/model/enum_names.h"
#include "core/model/json.h"

#include <QList>
#include <QPair>
#include <QString>

namespace qv {

// `delete` is a C++ keyword; the value is stored and shown as "delete".
enum class WebhookMethod { get, post, put, patch, delete_ };

template <>
struct EnumNames<WebhookMethod> {
    static constexpr std::array<std::string_view, 5> names{"get", "post", "put", "patch", "delete"};
};

// What a request cell keeps of the answer.
enum class WebhookValueType { statusCode, content, statusAndContent, jsonPath };

template <>
struct EnumNames<WebhookValueType> {
    static constexpr std::array<std::string_view, 4> names{"statusCode", "content", "statusAndContent", "jsonPath"};
};

// The HTTP request source of a column.
struct WebhookConfig {
    WebhookMethod method = WebhookMethod::get;
    QString url;                            // template of the request URL ("=" + formula, or text)
    QList<QPair<QString, QString>> headers; // name -> value template, in insertion order
    QString body;                           // template of the request body
    WebhookValueType valueType = WebhookValueType::content;
    int sleep = 0;      // milliseconds paused after each request, >= 0
    int timeout = 5000; // milliseconds allowed for each request, >= 0
    QString jsonPath;   // applied to the answer when valueType is jsonPath
    bool strip = false; // remove HTML markup from the kept content

    bool operator==(const WebhookConfig &) const = default;
};

WebhookConfig webhookConfigFromJson(const Json &json);
Json webhookConfigToJson(const WebhookConfig &config);
WebhookConfig copyWebhookConfig(const WebhookConfig &config);

} // namespace qv
