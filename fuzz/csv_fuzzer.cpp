// CSV bytes: parsed, then loaded as an input with the first row as header, its columns inferred,
// its rows shown and converted as a run converts them.

#include "fuzz/fuzz_target.h"
#include "fuzz/import_fuzz_support.h"

#include "tables/csv/csv_source.h"
#include "tables/import/import_error.h"

QV_FUZZ_TARGET(csv)
{
    const QByteArray bytes = qv::fuzz::bytesOf(data, size);
    try {
        const qv::CsvTable table = qv::CsvTable::parse(bytes);
        for (qsizetype row = 0; row < table.rowCount(); ++row)
            (void)table.field(row, table.rowLength(row) - 1);
    } catch (const qv::ImportError &) {
        return 0;
    }
    // The load settings take the first byte: its bits pick one skipped row or column and the header;
    // the rest picks the action for values that do not convert.
    const unsigned char settings = size ? data[0] : 0;
    try {
        qv::CsvSource source(nullptr);
        source.loadBytes(bytes);
        qv::LoadConfig config;
        config.skipRows = settings & 1;
        config.skipColumns = (settings >> 1) & 1;
        config.includeHeader = !((settings >> 2) & 1);
        source.applyLoadConfig(config);
        (void)source.inferColumns();
        (void)source.displayRows();
        qv::fuzz::convertAsARunWould(source, settings >> 3);
    } catch (const qv::ImportError &) { }
    return 0;
}
