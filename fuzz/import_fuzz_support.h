#pragma once

#include "core/model/pipeline_input.h"
#include "core/model/runtime_record.h"

namespace qv {
class InputSource;
}

namespace qv::fuzz {

// The pipeline input and record of a first run over the source: the inferred columns become the
// pipeline's input columns, each fed from the header of its name, and `invalidOp` (taken modulo 8;
// 7 is none, which stops at the first value that does not convert) is every column's action; odd
// values keep the unmapped columns.
struct FirstRun {
    PipelineInput input;
    RuntimeRecord record;
};
FirstRun firstRunOf(const InputSource &source, unsigned invalidOp);

// Converts the source's data rows as a first run would (firstRunOf). ImportError is the only
// failure expected.
void convertAsARunWould(InputSource &source, unsigned invalidOp);

} // namespace qv::fuzz
