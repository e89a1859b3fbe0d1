#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <type_traits>

namespace qv {

// Every document keeps its keys in the order they were written: headers, share variables and the
// records' fixed key orders all depend on it.
using Json = nlohmann::ordered_json;

// UTF-8 for a JSON text. A lone surrogate has no UTF-8 form; it becomes U+FFFD.
std::string toJsonText(const QString &text);
// A JSON text value as QString (the JSON codec has already checked the UTF-8).
QString fromJsonText(const Json &text);

// Parses a whole JSON document from UTF-8 bytes; throws JsonReadError when it is not one or when it
// nests arrays and objects deeper than 200 levels.
Json parseJsonDocument(const QByteArray &bytes);

inline Json jsonOf(const QString &text)
{
    return Json(toJsonText(text));
}

template <typename T>
Json jsonOrNull(const std::optional<T> &value)
{
    if (!value)
        return Json(nullptr);
    if constexpr (std::is_same_v<T, QString>)
        return jsonOf(*value);
    else
        return Json(*value);
}

} // namespace qv
