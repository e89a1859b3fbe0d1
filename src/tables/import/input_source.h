#pragma once

#include "core/model/column_definition.h"
#include "core/model/load_config.h"
#include "core/model/pipeline_input.h"
#include "core/model/runtime_record.h"
#include "core/table/row_marks.h"
#include "core/table/table_row.h"
#include "tables/import/byte_stream.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

enum class InputSourceKind { csv, xlsx, json, empty };

// Rows looked at to infer column types, to drop empty unnamed workbook columns and to detect a
// workbook column's date format.
inline constexpr qsizetype kSampleRows = 50;

// A test a run makes of its rows before anything else (a filter of its first stage): it reads only
// the input columns at `columns` (indexes among the input's columns) of a table of some of the rows,
// whose other columns it never reads, and marks the rows to keep. A source may call it on several
// threads at once, each time with a table of other rows.
struct RowTest {
    std::vector<std::size_t> columns;
    std::function<RowMarks(RunTable &rows)> keep;
};

// A loaded input: the table a run starts from (a CSV file, a workbook, an empty table) or an
// output read back for viewing (CSV, XLSX, JSON). Loaded once; the load settings may be applied
// any number of times, each application starting again from the file as loaded.
class InputSource {
public:
    virtual ~InputSource() = default;

    virtual InputSourceKind kind() const = 0;
    // Reads the stream whole. Throws ImportError.
    virtual QCoro::Task<void> load() = 0;
    // Computes the data rows and header names. Throws ImportError.
    virtual void applyLoadConfig(const LoadConfig &config) = 0;
    // Proposed input columns, one per header. Changes nothing.
    virtual QList<ColumnDefinition> inferColumns() const = 0;
    // The run table: one row per data row (bounded by the record's limit), one value per input
    // column, converted through the record's mappings. Fills the record's unmappedHeaders. Throws
    // ImportError when a value does not convert and its column's action is to stop.
    virtual RunTable toTableRows(const PipelineInput &input, RuntimeRecord &record) = 0;
    // The same for the last use of the source: it may give its memory back as it converts, and holds
    // no rows afterwards, also when it throws.
    virtual RunTable takeTableRows(const PipelineInput &input, RuntimeRecord &record)
    {
        return toTableRows(input, record);
    }
    // takeTableRows for a caller that then keeps only the rows `test` marks, and tests them itself: the
    // rows may come tested already, the other columns' cells of the rows it drops never converted.
    virtual RunTable takeTestedRows(const PipelineInput &input, RuntimeRecord &record, const RowTest &test)
    {
        (void)test;
        return takeTableRows(input, record);
    }
    // Whether takeTableRows gives the source's memory back and reload() can read it again: then a
    // caller that may convert once more takes the rows and reloads when it needs the source again.
    virtual bool canReload() const { return false; }
    // Whether takeTableRows spent the source, which holds no rows until reload().
    virtual bool spent() const { return false; }
    // Reads the content again from its start and applies the load settings. Throws ImportError.
    virtual QCoro::Task<void> reload(const LoadConfig &config)
    {
        applyLoadConfig(config);
        co_return;
    }
    // The data rows as display texts, one per header (the output viewer's table).
    virtual RunTable displayRows() const = 0;
    // One cell of displayRows(), made on its own (the viewer makes the texts of a page at a time).
    // The empty text past the data rows or the header names.
    virtual QString displayCell(qsizetype row, qsizetype column) const = 0;

    // The data rows after the load settings.
    virtual qsizetype rowCount() const = 0;
    // One column name per column of the data rows, after the load settings.
    const QStringList &headers() const { return m_headers; }

protected:
    QStringList m_headers;
};

// The text after the last "." of a file name; the whole name when it has none.
QString fileExtensionOf(const QString &name);

// The source of a kind ("csv", "xlsx", "json" or "temp" for an empty table), compared without
// regard to letter case; null for any other kind. The stream is ignored for "temp".
std::unique_ptr<InputSource> createInputSource(const QString &kind, std::unique_ptr<ByteStream> stream);

// Creates and loads the source of a kind; null (nothing loaded) for an unknown kind. Throws
// ImportError when the file cannot be loaded.
QCoro::Task<std::unique_ptr<InputSource>> loadInputSource(QString kind, std::unique_ptr<ByteStream> stream);

} // namespace qv
