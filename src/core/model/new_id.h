#pragma once

#include <QString>

namespace qv {

// A new identifier of six characters, each drawn uniformly from the 64-character URL-safe alphabet
// (A-Z, a-z, 0-9, "-", "_") with the system's cryptographically secure random source. Used for
// pipelines, columns and aggregations.
QString newId();

} // namespace qv
