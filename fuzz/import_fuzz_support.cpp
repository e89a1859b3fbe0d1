/*
 * Sets up a first run over a source from its own inferred columns, converts the source with that
 * setup and then reads every cell of the table, so that reading a converted value is exercised
 * too.
 */
#include "fuzz/import_fuzz_support.h"

#include "core/model/invalid_op.h"
#include "tables/import/column_matcher.h"
#include "tables/import/import_error.h"
#include "tables/import/input_source.h"

namespace qv::fuzz {

FirstRun firstRunOf(const InputSource &source, unsigned invalidOp)
{
    FirstRun run{PipelineInput(), defaultRuntimeRecord()};
    run.input.columns = source.inferColumns();
    run.input.keepUnmapped = invalidOp & 1;
    initColumnMatcher(run.input.columns, run.record, source.headers(), nullptr);
    // The same low bit also sets keepUnmapped, so 7 (no action) is tried only with unmapped
    // columns kept, while 10 gives action 2 without them.
    const unsigned op = invalidOp % 8;
    for (const ColumnDefinition &column : run.input.columns) {
        if (ColumnMapping *mapping = run.record.mapColumnConfig.find(column.id))
            mapping->invalidOp = op < 7 ? std::optional<InvalidOp>(InvalidOp(op)) : std::nullopt;
    }
    return run;
}

void convertAsARunWould(InputSource &source, unsigned invalidOp)
{
    FirstRun run = firstRunOf(source, invalidOp);
    try {
        const RunTable table = source.toTableRows(run.input, run.record);
        for (size_t row = 0; row < table.rowCount(); ++row)
            for (size_t column = 0; column < table.columnCount(); ++column)
                (void)table.cell(row, column);
    } catch (const ImportError &) { }
}

} // namespace qv::fuzz
