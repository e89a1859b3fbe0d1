#pragma once

namespace qv {
class InputSource;
}

namespace qv::fuzz {

// Converts the source's data rows as a first run would: the inferred columns become the pipeline's
// input columns, each fed from the header of its name, and `invalidOp` (taken modulo 8; 7 is none,
// which stops at the first value that does not convert) is every column's action. ImportError is
// the only failure expected.
void convertAsARunWould(InputSource &source, unsigned invalidOp);

} // namespace qv::fuzz
