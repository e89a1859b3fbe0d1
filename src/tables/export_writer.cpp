/*
 * Turns a table and its export settings into output files, choosing for each row the file, and for
 * workbooks the sheet, that it belongs to. CSV and JSON rows collect in one buffer per file name,
 * and after the last row each buffer becomes an output with its own actions, handed to the
 * callback. Workbook rows go into the caller's workbook map instead, where several exports can add
 * to the same sheet, and no output is announced here. Both paths resolve the columns first and
 * compute names through the same per-row helper.
 */
#include "tables/export_writer.h"

#include "core/formula/date_template.h"
#include "tables/export_cell_format.h"
#include "tables/export_csv_encoding.h"
#include "tables/export_error.h"
#include "tables/export_json_encoding.h"
#include "tables/export_name_formula.h"
#include "tables/export_names.h"
#include "tables/xlsx_writer.h"

#include <set>

namespace qv {

namespace {

// Points into the export settings and the table, so it must not outlive either of them.
struct SelectedColumn {
    const ExportColumnConfig *config = nullptr;
    qsizetype position = 0;
    const ColumnDefinition *column = nullptr;
};

// The exported columns of the export, in configuration order, as they sit in the table.
struct Selection {
    std::vector<SelectedColumn> columns;
    // Runs parallel to `columns`: the name formulas get these ids together with the cell values in
    // the same order.
    QStringList ids;
    QStringList headers; // exported column names, then the unmapped headers when they are kept

    // A configured column missing from the table ends the export here, before a row is looked at.
    // Columns that are not exported are skipped first, so they may be missing.
    Selection(const ExportTable &table, const ExportSpec &spec, bool keepUnmapped)
    {
        for (const ExportColumnConfig &config : spec.configs) {
            if (!config.exported)
                continue;
            const auto it = table.columns.constFind(config.columnId);
            if (it == table.columns.constEnd())
                throw ExportError(QStringLiteral("The exported column \"%1\" is not in the table.").arg(config.columnId));
            columns.push_back({&config, it->position, &it->column});
            ids << config.columnId;
            headers << it->column.name;
        }
        if (keepUnmapped)
            headers += table.unmappedHeaders;
    }
};

// A row shorter than the table's columns, or a negative position, reads as an empty value. That
// value is static, so the returned reference stays valid.
const FormulaValue &cellAt(const TableRow &row, qsizetype position)
{
    static const FormulaValue none;
    return position >= 0 && position < qsizetype(row.values.size()) ? row.values[std::size_t(position)] : none;
}

// Computes the per-row file and sheet names, sharing one row of the exported cells between them.
class RowNamer
{
public:
    RowNamer(const Selection &selection, const FormulaVariables &variables)
        : m_selection(selection), m_variables(variables)
    {
    }

    QString name(const QString &nameOrFormula, bool isFormula, const TableRow &row)
    {
        if (!isFormula)
            return nameOrFormula;
        // The row is recognised by its address, so the file and sheet formulas of one row share
        // the copied cells. This needs the table's rows to stay in place while the namer is in
        // use.
        if (m_source != &row) {
            // The formula sees the exported columns only.
            m_row.values.clear();
            for (const SelectedColumn &c : m_selection.columns)
                m_row.values.push_back(cellAt(row, c.position));
            m_source = &row;
        }
        return evaluateNameFormula(nameOrFormula, m_row, m_selection.ids, m_variables);
    }

private:
    // Held by reference: the selection and the variables must outlive the namer.
    const Selection &m_selection;
    const FormulaVariables &m_variables;
    TableRow m_row;
    const TableRow *m_source = nullptr;
};

// Row numbers in messages count from 1, without the header.
QString describeCell(qsizetype rowIndex, const ColumnDefinition &column)
{
    return QStringLiteral("row %1, column \"%2\"").arg(rowIndex + 1).arg(column.name);
}

// One CSV or JSON file being built: its content grows row by row in one buffer.
struct TextGroup {
    QString name;
    QByteArray bytes;
};

// JSON objects are keyed by the header names: a repeated name keeps its first place and takes the
// value of its last column.
struct JsonKey {
    QByteArray prefix; // "name":
    // Header positions that share this name, in ascending order; the writer takes the last one the
    // row has a value for.
    std::vector<qsizetype> positions;
};

// Headers A, B, A give two keys: A with positions 0 and 2, then B with position 1. The name is
// escaped once here, so that each row only copies the prefix.
std::vector<JsonKey> jsonKeys(const QStringList &headers)
{
    std::vector<JsonKey> keys;
    QHash<QString, std::size_t> index;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const auto it = index.constFind(headers[i]);
        if (it != index.constEnd()) {
            keys[*it].positions.push_back(i);
            continue;
        }
        JsonKey key;
        appendJsonString(key.prefix, headers[i]);
        key.prefix += ':';
        key.positions.push_back(i);
        index.insert(headers[i], keys.size());
        keys.push_back(std::move(key));
    }
    return keys;
}

// Builds all content first and creates outputs only afterwards, so a cell that cannot be written
// fails the export before any output is announced. A table without rows gives no output at all.
// The reference parameters are used after a suspension, so the caller has to keep them alive until
// the task ends.
QCoro::Task<void> writeTextExports(const ExportTable &table, bool keepUnmapped, const ExportSpec &spec,
                                   WorkbookMap &workbooks, const OutputCallback &onOutput,
                                   const TemporaryDirectoryLookup &temporaryDirectory)
{
    const bool csv = spec.format == QLatin1String("csv");
    const Selection selection(table, spec, keepUnmapped);
    const std::vector<JsonKey> keys = csv ? std::vector<JsonKey>{} : jsonKeys(selection.headers);
    RowNamer namer(selection, table.variables);
    // Without a setting the file name is taken literally, and all rows land in one file.
    const bool nameIsFormula = spec.fileNameFormula.value_or(false);

    QByteArray csvHeader;
    for (qsizetype i = 0; i < selection.headers.size(); ++i) {
        if (i > 0)
            csvHeader += ',';
        appendCsvField(csvHeader, selection.headers[i]);
    }

    std::vector<TextGroup> groups;
    QHash<QString, std::size_t> groupIndex;
    std::vector<FormulaValue> values; // one JSON row, by header position
    std::size_t current = 0;

    for (qsizetype r = 0; r < qsizetype(table.rows.size()); ++r) {
        const TableRow &row = table.rows[std::size_t(r)];
        const QString name = namer.name(spec.fileName, nameIsFormula, row);
        // Neighbouring rows often share a name, so the hash is consulted only when the name
        // changes. A name that returns later continues its earlier buffer: files A, B, A give two
        // groups, the first with both A rows.
        if (groups.empty() || groups[current].name != name) {
            const auto it = groupIndex.constFind(name);
            if (it != groupIndex.constEnd()) {
                current = *it;
            } else {
                current = groups.size();
                groupIndex.insert(name, current);
                TextGroup group{name, {}};
                group.bytes = csv ? csvHeader : QByteArrayLiteral("[");
                groups.push_back(std::move(group));
            }
        }
        QByteArray &out = groups[current].bytes;

        if (csv) {
            // The buffer already holds the header, so the break goes before the row and the file
            // ends without one.
            out += "\r\n";
            bool first = true;
            for (const SelectedColumn &c : selection.columns) {
                if (!first)
                    out += ',';
                first = false;
                const Result<QString> field = formatCellForCsv(*c.column, *c.config, cellAt(row, c.position));
                if (!field.ok())
                    throw ExportError(QStringLiteral("Could not write %1: %2")
                                          .arg(describeCell(r, *c.column), field.failure().message));
                appendCsvField(out, field.value());
            }
            if (keepUnmapped) {
                // Extra cells are written as the row has them, so a row may have fewer or more
                // fields than the header.
                for (const ExtraCell &extra : row.extraCells) {
                    if (!first)
                        out += ',';
                    first = false;
                    appendCsvField(out, plainText(extraCellToPlainValue(extra)));
                }
            }
            continue;
        }

        // The order matches the headers, columns first and extras after, because the keys address
        // the values by header position.
        values.clear();
        for (const SelectedColumn &c : selection.columns)
            values.push_back(formatCellForJson(*c.column, *c.config, cellAt(row, c.position)));
        if (keepUnmapped)
            for (const ExtraCell &extra : row.extraCells)
                values.push_back(extraCellToPlainValue(extra));
        // A size of 1 means only the opening bracket is there, so the first object gets no comma.
        if (out.size() > 1)
            out += ',';
        out += '{';
        bool first = true;
        for (const JsonKey &key : keys) {
            // Takes the last position the row reaches. With positions 0 and 2, a row of three
            // values uses 2 and a row of two uses 0; if none is reached, the key is left out of
            // the object.
            qsizetype at = -1;
            for (qsizetype p : key.positions)
                if (p < qsizetype(values.size()))
                    at = p;
            if (at < 0)
                continue;
            if (!first)
                out += ',';
            first = false;
            out += key.prefix;
            if (!appendJsonValue(out, values[std::size_t(at)]))
                throw ExportError(QStringLiteral("Could not write row %1, column \"%2\": JSON cannot hold the number %3.")
                                      .arg(r + 1)
                                      .arg(selection.headers[at], plainText(values[std::size_t(at)])));
        }
        out += '}';
    }

    // Asked for once, when the first output needs it, and shared by the outputs after it.
    std::optional<QString> stagingDirectory;
    for (TextGroup &group : groups) {
        if (!csv)
            group.bytes += ']';
        const QString outputName = workbooks.claimOutputName(group.name, spec.format);
        auto output = std::make_shared<RunOutput>(spec.format);
        // The output is announced before its actions are set, and the task can suspend in between,
        // so the receiver must not expect `openBytes` or `prepare` to be callable yet.
        onOutput(outputName, output);
        // Both actions capture this array; QByteArray shares its data implicitly, so the content
        // is not duplicated.
        const QByteArray bytes = std::move(group.bytes);
        output->openBytes = [bytes] { return bytes; };
        if (!stagingDirectory)
            stagingDirectory = (co_await temporaryDirectory()) + QStringLiteral("/data");
        const QString path = *stagingDirectory + u'/' + outputName;
        // The output owns `prepare`; a shared pointer captured in it would form a cycle and the
        // output would never be freed.
        std::weak_ptr<RunOutput> weak = output;
        if (csv)
            output->prepare = [weak, path, bytes] { return writeCsvOutput(weak, path, bytes); };
        else
            output->prepare = [weak, path, bytes] { return writeJsonOutput(weak, path, bytes); };
    }
}

// The date-time style of workbook date cells carried over from unmapped columns.
const QString &extraDateTimeCode()
{
    static const QString code = QStringLiteral("yyyy-mm-dd hh:mm:ss");
    return code;
}

// Adds the rows to the workbooks in the map, creating files and sheets as their names first
// appear, and styles the columns at the end. It does not suspend.
void writeWorkbookExports(const ExportTable &table, bool keepUnmapped, const ExportSpec &spec, WorkbookMap &workbooks)
{
    const Selection selection(table, spec, keepUnmapped);
    if (selection.headers.size() > kMaxSheetColumns)
        throw ExportError(QStringLiteral("The export has %1 columns; a sheet holds at most 16,384 columns.")
                              .arg(selection.headers.size()));
    RowNamer namer(selection, table.variables);
    const bool fileIsFormula = spec.fileNameFormula.value_or(false);
    const bool sheetIsFormula = spec.sheetNameFormula.value_or(false);

    std::vector<Cell> header;
    for (const QString &h : selection.headers)
        header.push_back(Cell::makeText(h));

    // The sheets this export wrote, in the order first written.
    std::vector<std::pair<ExportWorkbook *, std::size_t>> written;
    // Keeps `written` free of duplicates when rows switch back to a sheet used before. The
    // workbook pointers stay in use while others are added, so the map must not move its
    // workbooks.
    std::set<std::pair<ExportWorkbook *, std::size_t>> seen;

    QString lastFile, lastSheet;
    ExportWorkbook *book = nullptr;
    std::size_t sheetIndex = 0;

    for (qsizetype r = 0; r < qsizetype(table.rows.size()); ++r) {
        const TableRow &row = table.rows[std::size_t(r)];
        const QString file = namer.name(spec.fileName, fileIsFormula, row);
        const QString sheetName = namer.name(spec.sheetName, sheetIsFormula, row);
        // The lookups run only when the file or sheet name changes from the previous row.
        if (!book || file != lastFile || sheetName != lastSheet) {
            book = workbooks.find(file);
            if (!book)
                book = &workbooks.add(file);
            std::vector<Sheet> &sheets = book->workbook.sheets;
            // `sheetNames` leads from the requested name to the one the sheet really got, so later
            // rows and later exports with the same request find the same sheet.
            const auto named = book->sheetNames.constFind(sheetName);
            if (named != book->sheetNames.constEnd()) {
                sheetIndex = 0;
                while (sheetIndex < sheets.size() && sheets[sheetIndex].name != *named)
                    ++sheetIndex;
            } else {
                // An index equal to the sheet count means that a new sheet has to be made. The
                // search above ends there too when no sheet has the recorded name.
                sheetIndex = sheets.size();
            }
            if (sheetIndex == sheets.size()) {
                // A name the workbook format refuses, or one that differs from an existing sheet's in
                // letter case only, gets a valid name of its own rather than losing its rows.
                const QString actual =
                    firstFreeName(validSheetName(sheetName), QString(),
                                  [&sheets](const QString &n) {
                                      for (const Sheet &s : sheets)
                                          if (s.name.compare(n, Qt::CaseInsensitive) == 0)
                                              return true;
                                      return false;
                                  },
                                  31);
                Sheet sheet;
                sheet.name = actual;
                // Only a new sheet gets the header; an export that continues an existing sheet
                // adds just its rows.
                sheet.rows.push_back(header);
                sheets.push_back(std::move(sheet));
                book->sheetNames.insert(sheetName, actual);
            }
            lastFile = file;
            lastSheet = sheetName;
            if (seen.insert({book, sheetIndex}).second)
                written.emplace_back(book, sheetIndex);
        }

        // Fetched anew for each row, since adding a sheet can move the others in the vector.
        Sheet &sheet = book->workbook.sheets[sheetIndex];
        // The header counts as a row, which leaves 1,048,575 for data.
        if (qsizetype(sheet.rows.size()) >= kMaxSheetRows)
            throw ExportError(QStringLiteral("The sheet \"%1\" of %2 would get more than 1,048,576 rows.")
                                  .arg(sheet.name, book->outputName));
        std::vector<Cell> cells;
        cells.reserve(selection.columns.size() + (keepUnmapped ? row.extraCells.size() : 0));
        for (const SelectedColumn &c : selection.columns)
            cells.push_back(valueToExcelCell(*c.column, cellAt(row, c.position)));
        if (keepUnmapped) {
            for (const ExtraCell &extra : row.extraCells) {
                std::optional<Cell> cell = extraCellToExcelCell(extra);
                // A date without a style would show as a plain serial number. A style that is
                // already set is kept.
                if (cell && cell->kind == CellKind::DateSerial && cell->style == 0)
                    cell->style = book->workbook.styleFor(extraDateTimeCode());
                // An extra cell without a value still takes its place, so the cells after it stay
                // under their headers.
                cells.push_back(cell ? std::move(*cell) : Cell());
            }
        }
        sheet.rows.push_back(std::move(cells));
    }

    // Column styles, after all rows: they reach every row of the sheets this export wrote, rows of
    // earlier exports to the same sheet included, so the last export's style of a place wins.
    for (std::size_t k = 0; k < selection.columns.size(); ++k) {
        // `k` is also the cell's index in a row, because the selected columns are written before
        // the extra cells.
        const SelectedColumn &c = selection.columns[k];
        QString code;
        if (c.column->type == ColumnType::date) {
            QString error;
            const QString dateTemplate = exportDateTemplate(*c.column, *c.config);
            const std::optional<QString> converted =
                templateToExcelFormatCode(dateTemplate, exportDateLocale(*c.column, *c.config), &error);
            if (!converted)
                throw ExportError(QStringLiteral("The date format of the column \"%1\" cannot be written to a "
                                                 "workbook: %2")
                                      .arg(c.column->name, error));
            code = *converted;
        } else if (c.column->type == ColumnType::number) {
            code = exportNumberCode(*c.column, *c.config);
        } else {
            // Other column types keep the styles their cells already have.
            continue;
        }
        if (code.size() > kMaxNumberFormatLength)
            throw ExportError(QStringLiteral("The number format of the column \"%1\" is longer than 255 characters.")
                                  .arg(c.column->name));
        for (const auto &[wb, index] : written) {
            // Style numbers belong to one workbook, so the code is looked up again for each
            // sheet's own workbook.
            const std::uint32_t style = wb->workbook.styleFor(code);
            // The header row is among these rows. Rows of an earlier export can be shorter, hence
            // the length check.
            for (std::vector<Cell> &cells : wb->workbook.sheets[index].rows)
                if (k < cells.size())
                    cells[k].style = style;
        }
    }
}

} // namespace

// Takes the table, settings and callbacks by value so that they live in this coroutine's frame
// while the text export, which holds references to them, is suspended. `workbooks` is the caller's
// and must outlive the task.
QCoro::Task<void> writeExports(ExportTable table, bool keepUnmapped, ExportSpec spec, WorkbookMap &workbooks,
                               OutputCallback onOutput, TemporaryDirectoryLookup temporaryDirectory)
{
    if (spec.format == QLatin1String("csv") || spec.format == QLatin1String("json"))
        co_await writeTextExports(table, keepUnmapped, spec, workbooks, onOutput, temporaryDirectory);
    else if (spec.format == QLatin1String("xlsx"))
        writeWorkbookExports(table, keepUnmapped, spec, workbooks);
}

} // namespace qv
