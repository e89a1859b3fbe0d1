/*
 * Loads an output and collects its headers and display rows for the viewer. CSV and workbook
 * sources need default load settings applied before their rows are read, while JSON rows are ready
 * after loading. Headers are taken last, since applying the settings computes them.
 */
#include "tables/import/output_reader.h"

#include "tables/xlsx/xlsx_source.h"

namespace qv {

QCoro::Task<ViewerTable> readSourcePreview(InputSource &source, SheetChoice chooseSheet)
{
    ViewerTable table;
    LoadConfig config; // no skipped rows or columns, a header row
    switch (source.kind()) {
    case InputSourceKind::xlsx: {
        const QStringList names = static_cast<XlsxSource &>(source).sheetNames();
        QString sheet = names.value(0);
        // A single sheet is used without asking; with several, the name stays empty unless the
        // callback supplies one.
        if (names.size() > 1) {
            sheet.clear();
            if (chooseSheet)
                sheet = co_await chooseSheet(names);
        }
        config.sheetName = sheet;
        source.applyLoadConfig(config);
        table.rows = source.displayRows();
        break;
    }
    case InputSourceKind::csv:
        source.applyLoadConfig(config);
        table.rows = source.displayRows();
        break;
    case InputSourceKind::json: table.rows = source.displayRows(); break;
    case InputSourceKind::empty: break;
    }
    table.headers = source.headers();
    co_return table;
}

QCoro::Task<ViewerTable> loadSourceForViewer(QString kind, std::unique_ptr<ByteStream> content, SheetChoice chooseSheet)
{
    std::unique_ptr<InputSource> source = co_await loadInputSource(kind, std::move(content));
    if (!source)
        co_return ViewerTable{};
    // Awaited here so that the source outlives the preview, which holds only a reference to it.
    co_return co_await readSourcePreview(*source, std::move(chooseSheet));
}

} // namespace qv
