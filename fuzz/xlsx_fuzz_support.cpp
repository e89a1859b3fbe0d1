/*
 * Holds the model reader, the compact reader and the table conversion against each other on the
 * same XLSX bytes. The bytes are read twice under the same limits, and both readings must fail
 * alike or hold the same cells. The compact cells then feed an XlsxSource, and each sheet is
 * converted twice: by a plain loop that serves as the reference, and by the source's own
 * toTableRows. Both results are brought into one common form before they are compared, and a
 * difference goes to check(). Separately, a small archive is built in memory around one fuzzed
 * part, so that mutations reach the XML readers without having to keep a valid zip.
 */
#include "fuzz/xlsx_fuzz_support.h"

#include "fuzz/import_fuzz_support.h"

#include "fuzz/fuzz_target.h"

#include "core/model/invalid_op.h"
#include "tables/import/import_error.h"
#include "tables/import/row_conversion.h"
#include "tables/xlsx/xlsx_reader.h"
#include "tables/xlsx/xlsx_source.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace qv::fuzz {

namespace {

// Both strings end in a null character, because the archive builder measures the text up to it.
struct Part {
    const char *name;
    const char *text;
};

// The order is part of the contract: callers choose a part by its index here, and the sheet fuzzer
// relies on 4 being the first sheet and 5 the shared strings. The second sheet is kept out of the
// table and answers to the index just past its end, 7.
const std::array<Part, 7>
    kParts{
        {
            {"[Content_Types].xml",
             R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>)"},
            {"_rels/.rels",
             R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
            {"xl/workbook.xml",
             R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="0"/><sheets><sheet name="One" sheetId="1" r:id="rId1"/><sheet name="Two" sheetId="2" r:id="rId2"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels",
             R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)"},
            {"xl/worksheets/sheet1.xml",
             R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>when</t></is></c></row><row r="2"><c r="A2"><v>1.5</v></c><c r="B2" s="1"><v>44927</v></c><c r="C2" t="b"><v>1</v></c><c r="D2" t="e"><v>#N/A</v></c></row></sheetData></worksheet>)"},
            {"xl/sharedStrings.xml", R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1"><si><t>name_x0041_</t></si><si><r><t>rich</t></r><r><t> text</t></r></si></sst>)"},
            {"xl/styles.xml",
             R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="10"/></cellXfs></styleSheet>)"},
        }};

// Its only cell is C3, so the sheet begins with missing rows and columns, and a cell's place must
// come from its reference and not from its position in the markup.
const char *const kSecondSheet =
    R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="3"><c r="C3" s="2"><v>0.25</v></c></row></sheetData></worksheet>)";

} // namespace

namespace {

bool sameValue(const FormulaValue &a, const FormulaValue &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case FormulaValue::Kind::empty: return true;
    // Comparing bits makes a NaN equal to the same NaN, which == would deny, and tells -0.0 from
    // 0.0, which == would not.
    case FormulaValue::Kind::real: return std::bit_cast<std::uint64_t>(a.asReal()) == std::bit_cast<std::uint64_t>(b.asReal());
    case FormulaValue::Kind::integer: return a.asInteger() == b.asInteger();
    case FormulaValue::Kind::boolean: return a.asBoolean() == b.asBoolean();
    case FormulaValue::Kind::dateTime: return a.asDateTime() == b.asDateTime();
    // Qt's == treats a null string and an empty one as equal, so nullness is compared separately.
    case FormulaValue::Kind::text: return a.asText() == b.asText() && a.asText().isNull() == b.asText().isNull();
    // A kind without a case above differs even from itself, so a conversion that yields one is
    // reported until a case is added.
    default: return false;
    }
}

bool sameCell(const Cell &a, const Cell &b)
{
    // The number is compared by its bytes for the same reason as a real above: NaN matches itself
    // and the sign of zero counts.
    return a.kind == b.kind && a.integral == b.integral && a.style == b.style
        && std::memcmp(&a.number, &b.number, sizeof a.number) == 0 && a.text == b.text
        && a.text.isNull() == b.text.isNull();
}

// What a conversion gives: its rows, the unmapped cells with how they were shown, the unmapped
// headers, or the failure that ended it.
struct Converted {
    std::vector<std::vector<FormulaValue>> rows;
    // Runs parallel to rows: one entry per kept row, itself empty when no unmapped column is kept.
    std::vector<std::vector<std::pair<FormulaValue, ExtraShown>>> extras;
    QStringList unmapped;
    // Once this is set, rows and extras may be partial and are not compared; the unmapped headers
    // still are.
    std::optional<QString> failure;
};

// The conversion done the plain way: row after row, each cell on its own through
// excelCellToColumnValue, the unmapped ones through workbookExtraValue.
Converted convertCellByCell(const XlsxSource &source, const PipelineInput &input, const RuntimeRecord &record)
{
    Converted out;
    const std::vector<ResolvedColumn> columns = resolveColumns(input, record);
    const std::vector<bool> used = usedPositions(columns);
    const QStringList &headers = source.headers();
    const qsizetype limit = rowLimit(record, source.rowCount());
    // Stays empty unless unmapped columns are kept, which leaves both the header list and the
    // extras of each row empty.
    std::vector<qsizetype> unused;
    if (input.keepUnmapped)
        for (qsizetype p = 0; p < headers.size(); ++p)
            if (!isUsed(used, p))
                unused.push_back(p);
    // One object serves all cells of the conversion, so what one call leaves in it is there for
    // the next. This is why the walk must go row by row, and by column within a row.
    DetectedDateFormats detected;
    for (qsizetype r = 0; r < limit; ++r) {
        std::vector<FormulaValue> row;
        bool kept = true;
        for (const ResolvedColumn &rc : columns) {
            // A column with no place in the file, or one past the headers, is treated like a
            // missing cell: it gives the empty text value, not a failure.
            const std::optional<Cell> cell = rc.fileIndex >= 0 && rc.fileIndex < headers.size()
                ? source.cellAt(r, rc.fileIndex)
                : std::nullopt;
            if (!cell) {
                row.push_back(emptyTextValue());
                continue;
            }
            const FormulaResult v = excelCellToColumnValue(source, rc.fileIndex, &*cell, *rc.column, &detected);
            if (v.ok()) {
                row.push_back(*v);
                continue;
            }
            const std::optional<InvalidOp> op = rc.invalidOp;
            // The row is given up at its first skipping column and later columns are not looked
            // at. If column 1 skips and column 2 would have ended the run, the row is just dropped
            // and the run goes on.
            if (op == InvalidOp::skip || op == InvalidOp::skipD) {
                kept = false;
                break;
            }
            if (op == InvalidOp::setEmpty || op == InvalidOp::setEmptyD) {
                row.push_back(emptyTextValue());
            } else if (op == InvalidOp::setZero) {
                row.push_back(FormulaValue::real(0));
            } else {
                // Any other action, or none at all, ends the conversion with this message. The
                // rows built so far stay in the result.
                out.failure = v.failure().message;
                return out;
            }
        }
        if (!kept)
            continue;
        // Headers are recorded with the first kept row. A run that keeps no row therefore lists
        // none, and a failure in a later row still leaves them listed.
        if (out.rows.empty())
            for (const qsizetype p : unused)
                out.unmapped << headers[p];
        out.rows.push_back(std::move(row));
        std::vector<std::pair<FormulaValue, ExtraShown>> extras;
        for (const qsizetype p : unused) {
            const std::optional<Cell> c = source.cellAt(r, p);
            // A cell that is absent or holds no value becomes an empty value shown as a plain
            // value, so that extras keep one entry per unused column.
            extras.push_back(c && c->hasValue() ? workbookExtraValue(*c, *source.workbook())
                                                : std::pair(FormulaValue(), ExtraShown::value));
        }
        out.extras.push_back(std::move(extras));
    }
    return out;
}

// Reads the finished table back into the reference's form. A failure inside toTableRows leaves the
// rows empty, where the reference may have kept some.
Converted convertAsTheSourceDoes(XlsxSource &source, const PipelineInput &input, RuntimeRecord &record)
{
    Converted out;
    try {
        const RunTable table = source.toTableRows(input, record);
        for (std::size_t r = 0; r < table.rowCount(); ++r) {
            std::vector<FormulaValue> row;
            for (std::size_t c = 0; c < table.columnCount(); ++c)
                row.push_back(table.cell(r, c));
            out.rows.push_back(std::move(row));
            std::vector<std::pair<FormulaValue, ExtraShown>> extras;
            for (std::size_t k = 0; k < table.extraColumnCount(); ++k)
                extras.emplace_back(table.extraCell(r, k).cellValue, table.extraShown(r, k));
            out.extras.push_back(std::move(extras));
        }
    } catch (const ImportError &e) {
        out.failure = e.message();
    }
    // Taken from the record after the try block, so the headers are compared for failed
    // conversions as well.
    out.unmapped = record.unmappedHeaders;
    return out;
}

bool sameConversion(const Converted &a, const Converted &b)
{
    if (a.failure != b.failure || a.unmapped != b.unmapped)
        return false;
    // Equal failures settle the matter, since the two sides may have gathered different numbers of
    // rows before stopping.
    if (a.failure)
        return true;
    if (a.rows.size() != b.rows.size() || a.extras.size() != b.extras.size())
        return false;
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        if (a.rows[r].size() != b.rows[r].size() || a.extras[r].size() != b.extras[r].size())
            return false;
        for (std::size_t c = 0; c < a.rows[r].size(); ++c)
            if (!sameValue(a.rows[r][c], b.rows[r][c]))
                return false;
        for (std::size_t k = 0; k < a.extras[r].size(); ++k)
            if (!sameValue(a.extras[r][k].first, b.extras[r][k].first) || a.extras[r][k].second != b.extras[r][k].second)
                return false;
    }
    return true;
}

} // namespace

// Each cell the model holds is looked up in the compact form, then the totals are compared.
// Lookups alone would miss surplus compact cells: with 3 in the model and 4 in the compact form
// all 3 lookups succeed, and only the count tells them apart. Of the styles only their number is
// compared here; each cell's style index is compared with the cell.
bool sameCells(const WorkbookCells &cells, const Workbook &model)
{
    if (cells.sheets.size() != model.sheets.size() || cells.book.date1904 != model.date1904
        || cells.book.styles.size() != model.styles.size())
        return false;
    for (std::size_t s = 0; s < model.sheets.size(); ++s) {
        const Sheet &sheet = model.sheets[s];
        const SheetCells &compact = cells.sheets[s];
        if (compact.name != sheet.name || compact.rowCount() != sheet.rowCount() || compact.width() != sheet.width())
            return false;
        std::size_t held = 0;
        for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
            for (std::size_t j = 0; j < sheet.rows[i].size(); ++j) {
                const Cell &cell = sheet.rows[i][j];
                if (cell.kind == CellKind::Empty && cell.style == 0)
                    continue;
                ++held;
                // The loop indices are storage positions, so they are turned into the sheet's own
                // row and column before the lookup.
                const std::optional<Cell> other =
                    compact.cell(sheet.rowNumberOf(i), sheet.columnOf(i, j), *cells.texts);
                if (!other || !sameCell(cell, *other))
                    return false;
            }
        }
        std::size_t compactHeld = 0;
        for (const SheetCells::Block &b : compact.blocks)
            compactHeld += b.cellCount();
        if (compactHeld != held)
            return false;
    }
    return true;
}

void readAndLoadWorkbook(const QByteArray &bytes)
{
    // Both readings get these same limits, 64 MiB unpacked and 100,000 cells, so that hitting one
    // is expected to give the same message on both sides.
    XlsxReadLimits limits;
    limits.maxDecompressedBytes = 64 << 20;
    limits.maxCells = 100'000;
    std::shared_ptr<const Workbook> workbook;
    std::optional<QString> failure;
    try {
        workbook = std::make_shared<const Workbook>(readXlsx(bytes, limits));
    } catch (const ImportError &e) {
        failure = e.message();
    }
    std::shared_ptr<const WorkbookCells> cells;
    try {
        cells = std::make_shared<const WorkbookCells>(readXlsxCells(bytes, limits));
    } catch (const ImportError &e) {
        // If the model was read, failure is unset and differs from any message, so this also
        // catches an import that fails alone. The check after the block covers the opposite case.
        check(failure == e.message(), "the model and the import fail differently");
    }
    check(bool(workbook) == bool(cells), "one of the model and the import failed, the other not");
    if (!workbook)
        return;
    check(sameCells(*cells, *workbook), "the model and the import hold different cells");
    XlsxSource source(nullptr);
    try {
        source.setWorkbook(cells);
    } catch (const ImportError &) {
        return;
    }
    // Walks a copy of the names, because the body reconfigures the source they came from.
    for (const QString &sheet : QStringList(source.sheetNames())) {
        // ImportError is caught per sheet, so one that cannot be loaded does not keep the next
        // from being tried. A failed check is not an ImportError and still gets out.
        try {
            LoadConfig config;
            config.sheetName = sheet;
            source.applyLoadConfig(config);
            (void)source.inferColumns();
            (void)source.displayRows();
            // The input's length picks the action, so a replayed input takes the same path each
            // time: 1,003 bytes give action 3 with unmapped columns kept.
            FirstRun run = firstRunOf(source, unsigned(bytes.size()));
            // The reference runs first, on a record it cannot change; toTableRows takes the record
            // as mutable, and the unmapped headers are read from it afterwards.
            const Converted plain = convertCellByCell(source, run.input, run.record);
            check(sameConversion(convertAsTheSourceDoes(source, run.input, run.record), plain),
                  "the conversion differs from converting cell by cell");
        } catch (const ImportError &) { }
    }
}

QByteArray workbookWithPart(unsigned which, const QByteArray &part)
{
    // There are 8 choices, the 7 table entries and the second sheet; 12, for example, gives 4, the
    // first sheet.
    const size_t chosen = which % (kParts.size() + 1);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return {};
    // The archive takes over one reference and drops it when closed. This extra one keeps the
    // buffer alive so the finished bytes can be read back.
    zip_source_keep(buffer);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        return {};
    }
    // libzip does not copy the bytes here and reads them only in zip_close, so the text and the
    // caller's part must stay alive until then.
    const auto add = [&](const char *name, const char *text, size_t length) {
        // Stored, not deflated: compression would cost most of each run and reach no more code.
        zip_source_t *source = zip_source_buffer(archive, text, length, 0);
        if (!source)
            return;
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
        // A successful add hands the source to the archive; after a failed one it still belongs to
        // this function.
        if (index < 0)
            zip_source_free(source);
        else
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    };
    for (size_t i = 0; i < kParts.size(); ++i) {
        if (i == chosen)
            add(kParts[i].name, part.constData(), size_t(part.size()));
        else
            add(kParts[i].name, kParts[i].text, std::char_traits<char>::length(kParts[i].text));
    }
    if (chosen == kParts.size())
        add("xl/worksheets/sheet2.xml", part.constData(), size_t(part.size()));
    else
        add("xl/worksheets/sheet2.xml", kSecondSheet, std::char_traits<char>::length(kSecondSheet));
    QByteArray out;
    // The archive is written only here. When that fails it stays open and has to be discarded, and
    // the result is empty.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
    } else if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t length = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (length > 0) {
            out.resize(qsizetype(length));
            // Trims the array to what was really read: 1,500 bytes out of 2,000 leave 1,500, and a
            // read error, reported as -1, leaves none.
            out.resize(qsizetype(std::max<zip_int64_t>(0, zip_source_read(buffer, out.data(), zip_uint64_t(length)))));
        }
        zip_source_close(buffer);
    }
    // Gives back the reference kept above, whether or not the archive was written.
    zip_source_free(buffer);
    return out;
}

} // namespace qv::fuzz
