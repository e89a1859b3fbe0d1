#include "fuzz/import_fuzz_support.h"

#include "core/model/invalid_op.h"
#include "tables/import/column_matcher.h"
#include "tables/import/import_error.h"
#include "tables/import/input_source.h"

namespace qv::fuzz {

void convertAsARunWould(InputSource &source, unsigned invalidOp)
{
    PipelineInput input;
    input.columns = source.inferColumns();
    input.keepUnmapped = invalidOp & 1;
    RuntimeRecord record = defaultRuntimeRecord();
    initColumnMatcher(input.columns, record, source.headers(), nullptr);
    const unsigned op = invalidOp % 8;
    for (const ColumnDefinition &column : input.columns) {
        if (ColumnMapping *mapping = record.mapColumnConfig.find(column.id))
            mapping->invalidOp = op < 7 ? std::optional<InvalidOp>(InvalidOp(op)) : std::nullopt;
    }
    try {
        const RunTable table = source.toTableRows(input, record);
        for (size_t row = 0; row < table.rowCount(); ++row)
            for (size_t column = 0; column < table.columnCount(); ++column)
                (void)table.cell(row, column);
    } catch (const ImportError &) { }
}

} // namespace qv::fuzz
