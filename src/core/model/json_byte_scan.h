#pragma once

#include "core/model/json.h"

#include <QByteArrayView>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qv {

// One pass over a document's bytes that builds nothing: it refuses nesting deeper than 200 levels
// and counts the items of the arrays `limits` watch, brackets, commas and names inside strings not
// counted. It does not check that the bytes are JSON; the parse that follows does. Throws
// JsonReadError at the first array found past its limit, once that array has been counted.
void scanJsonBytes(QByteArrayView bytes, std::span<const JsonItemLimit> limits);

// What the pass finds in a document that should be a list, with limits whose paths start at each
// of its items: where each item lies, and the first array past its limit in each.
struct JsonListScan {
    bool isArray = false; // the document's value is an array
    bool plain = true;    // the items are separated by single commas, with only blanks around them
    std::vector<std::pair<qsizetype, qsizetype>> items;        // each item's bytes [begin, end), blanks included
    std::vector<std::pair<qsizetype, JsonReadError>> refusals; // by item, in item order; paths from the item
};
// Throws JsonReadError only for the nesting limit.
JsonListScan scanJsonList(QByteArrayView bytes, std::span<const JsonItemLimit> itemLimits);

} // namespace qv
