#pragma once

#include "core/model/json.h"
#include "core/model/share_input_type.h"

namespace qv {

// The most rows an empty-table run may have.
inline constexpr int kMaxEmptyTableRows = 1'000'000;

// Who may run a shared pipeline with which input.
struct ShareSettings {
    bool enable = false;
    ShareInputType inputType = ShareInputType::file;
    int rowCount = 0; // rows of an empty-table shared run, 0..kMaxEmptyTableRows
    // Variable id -> preset value, in insertion order; a variable without an entry is entered by
    // whoever runs the pipeline. Always a JSON object.
    Json variables = Json::object();
    bool canClone = true;

    bool operator==(const ShareSettings &) const = default;
};

ShareSettings shareSettingsFromJson(const Json &json);
Json shareSettingsToJson(const ShareSettings &settings);

} // namespace qv
