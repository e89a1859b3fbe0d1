#pragma once

#include "core/model/json_read_error.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace qv {

// Every document keeps its keys in the order they were written: headers, share variables and the
// records' fixed key orders all depend on it.
using Json = nlohmann::ordered_json;

// UTF-8 for a JSON text. A lone surrogate has no UTF-8 form; it becomes U+FFFD.
std::string toJsonText(const QString &text);
// A JSON text value as QString (the JSON codec has already checked the UTF-8).
QString fromJsonText(const Json &text);

// The most items one array of a document may hold. It is checked over the document's bytes, in the
// same pass as the nesting limit, before anything is built: a document far past a reader's limits
// is refused at once instead of after building millions of values the reader would refuse anyway.
struct JsonItemLimit {
    // Where the array sits: member names from the top of the document, kAnyItem standing for each
    // item of an array.
    std::vector<std::string> path;
    std::size_t maxItems = 0;
    // The refusal's detail, given how many items the array holds.
    std::function<QString(std::size_t items)> refusal;

    static inline const std::string kAnyItem = "[]";
};

// Parses a whole JSON document from UTF-8 bytes; throws JsonReadError when it is not one, when it
// nests arrays and objects deeper than 200 levels, or when an array holds more items than one of
// `limits` allows (naming the array's path and saying the limit's refusal).
Json parseJsonDocument(const QByteArray &bytes, std::span<const JsonItemLimit> limits = {});

// One item of a JSON list: its value, or why it was refused.
using JsonListItem = std::variant<Json, JsonReadError>;

// Parses a document that should be a JSON array, item by item: the paths of `itemLimits` start at
// each item, and an item past one of them is refused on its own, without being built, while the
// other items are read. None when the document is JSON but no array; throws as parseJsonDocument
// when it is not JSON or nests too deep.
std::optional<std::vector<JsonListItem>> parseJsonList(const QByteArray &bytes,
                                                       std::span<const JsonItemLimit> itemLimits);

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
