/*
 * Supplies the labels for the shared input choices and converts share settings to and from JSON.
 */
#include "core/model/share_settings.h"

#include "core/model/json_object_reader.h"

namespace qv {

QString shareInputTypeLabel(ShareInputType type)
{
    switch (type) {
    case ShareInputType::file: return QStringLiteral("File");
    case ShareInputType::emptyFix: return QStringLiteral("Empty Table (Fixed row count)");
    case ShareInputType::empty: return QStringLiteral("Empty Table (User input row count)");
    }
    // Reached only for a value outside the enumerators; without a default case, compilers can warn
    // when a new enumerator lacks a label.
    return {};
}

ShareSettings shareSettingsFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    ShareSettings s;
    s.enable = r.requiredBool("enable");
    s.inputType = r.requiredEnum<ShareInputType>("inputType");
    s.rowCount = int(r.requiredInteger("rowCount", 0, kMaxEmptyTableRows));
    s.variables = r.requiredObject("variables");
    // The one key here read with a fallback: true, matching the struct's default.
    s.canClone = r.boolean("canClone", true);
    return s;
}

Json shareSettingsToJson(const ShareSettings &s)
{
    Json j = Json::object();
    j["enable"] = s.enable;
    j["inputType"] = enumNameStd(s.inputType);
    j["rowCount"] = s.rowCount;
    // Keeps the written value an object, which the reader requires, even if the member holds
    // another kind.
    j["variables"] = s.variables.is_object() ? s.variables : Json::object();
    j["canClone"] = s.canClone;
    return j;
}

} // namespace qv
