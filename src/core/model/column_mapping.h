#pragma once

#include "core/model/invalid_op.h"
#include "core/model/json.h"

#include <optional>

namespace qv {

// How one input column takes its values from the file.
struct ColumnMapping {
    bool enable = false;                // fed from the file; when false its cells are empty text
    int fileIndex = -1;                 // position among the source's headers after the load settings; -1 = none
    std::optional<InvalidOp> invalidOp; // none: a value that does not convert stops the run

    bool operator==(const ColumnMapping &) const = default;
};

// Throws JsonReadError; an "invalidOp" that names no value fails, quoting it and listing the names.
// A stored index below -1 reads as -1.
ColumnMapping columnMappingFromJson(const Json &json);
Json columnMappingToJson(const ColumnMapping &mapping);

} // namespace qv
