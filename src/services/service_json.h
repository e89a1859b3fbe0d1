#pragma once

#include "core/model/json.h"

#include <QString>

namespace qv {

// A JSON document as the text that is stored or sent (UTF-8 throughout, key order kept).
inline QString jsonText(const Json &json)
{
    return QString::fromStdString(json.dump());
}

} // namespace qv
