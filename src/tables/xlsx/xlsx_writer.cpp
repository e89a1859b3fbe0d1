/*
 * Turns sheets of rows into the zipped XML parts of an XLSX package. encodeSheetsParts checks row
 * counts and names first, builds one StyleTable for the whole workbook, then adds the small fixed
 * parts and the sheets to a ZipWriter in turn. A sheet's rows are cut into pieces, which workers
 * format and deflate independently with buffers from a shared ScratchPool; encodeSheet then
 * gathers the results in row order. Sheet numbers, relationship ids, part paths and style numbers
 * are derived separately in several functions and have to agree. Content that a sheet cannot hold
 * ends the export with an ExportError.
 */
#include "tables/xlsx/xlsx_writer.h"

#include "tables/export/export_error.h"
#include "tables/export/export_text_buffer.h"
#include "tables/import/row_conversion.h"
#include "tables/xlsx/xlsx_zip_writer.h"

#include <QMutex>

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace {

using namespace xlsx_writer_internal;

// Rows go to the workers in pieces of about this many cells: a few megabytes of XML each, enough
// to keep a worker busy for milliseconds and few enough to keep every thread fed.
constexpr std::size_t kCellsPerPiece = std::size_t(1) << 16;
// The refusal text in sheetNameProblem spells this number out, so the two have to change together.
constexpr qsizetype kMaxSheetNameLength = 31;

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool isSurrogate(char16_t c)
{
    // D800 to DBFF are the high halves of a pair, DC00 to DFFF the low halves.
    return c >= 0xD800 && c < 0xE000;
}

// Whether the text holds, at `i`, what a reader takes for the escape of one code unit: "_x", four
// hex digits, "_". Such a literal is escaped in turn by escaping its "_", so that it reads back as
// written. The test is the reader's own, so every text it would change gets that escape.
bool looksLikeEscape(QStringView text, qsizetype i)
{
    // An escape takes seven code units, so the last index read is i + 6. "_x0041_" at 0 passes
    // with size 7, while "_x004_" with size 6 stops here before anything past its end is read.
    if (i + 6 >= text.size() || text[i + 1] != u'x' || text[i + 6] != u'_')
        return false;
    bool ok = false;
    (void)text.mid(i + 2, 4).toUInt(&ok, 16);
    return ok;
}

// Appends `text` as XML character data. Markup characters become entities; a carriage return a
// character reference, as XML readers turn a literal one into a line feed; code units XML 1.0
// cannot hold at all (control characters, NUL among them, lone surrogates, U+FFFE and U+FFFF)
// become the spreadsheet escape _xHHHH_.
void appendXmlText(ExportTextBuffer &out, QStringView text)
{
    const qsizetype n = text.size();
    const char16_t *s = text.utf16();
    // Start of the run of characters that can be copied unchanged. The run is flushed only when a
    // character needs replacing and once after the loop, so ordinary text goes out in a single
    // append.
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        // Quick way out for letters and most other text: everything markup-related except "_" lies
        // at or below ">".
        if (c > u'>' && c != u'_' && !isSurrogate(c) && c < 0xFFFE)
            continue;
        // The same for what the first test leaves over at or below ">", such as digits, spaces and
        // punctuation.
        if (c >= u' ' && c != u'&' && c != u'<' && c != u'>' && c != u'_' && !isSurrogate(c) && c < 0xFFFE)
            continue;
        if (c == u'\t' || c == u'\n')
            continue;
        // A complete surrogate pair is a valid character and stays in the plain run; both halves
        // are stepped over so that the low one is not taken for a lone surrogate on the next turn.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            ++i;
            continue;
        }
        // An ordinary underscore is left alone. In "_x0041_" the first one falls through and
        // becomes _x005F_, giving "_x005F_x0041_", which reads back as the original text.
        if (c == u'_' && !looksLikeEscape(text, i))
            continue;
        out.appendUtf8(text.mid(plainFrom, i - plainFrom));
        plainFrom = i + 1;
        switch (c) {
        case u'&': out.append("&amp;"); break;
        case u'<': out.append("&lt;"); break;
        case u'>': out.append("&gt;"); break;
        case u'\r': out.append("&#13;"); break;
        default: {
            static constexpr char hex[] = "0123456789ABCDEF";
            // Four hex digits, highest first: a NUL gives _x0000_, a lone 0xD83D gives _xD83D_.
            const char escape[7] = {'_', 'x', hex[c >> 12], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15], '_'};
            out.append(std::string_view(escape, 7));
        }
        }
    }
    out.appendUtf8(text.mid(plainFrom));
}

// For values between double quotes, which is why the quote is replaced here though appendXmlText
// leaves it alone. The format code 0.0"kg" comes out as 0.0&quot;kg&quot;.
void appendXmlAttribute(ExportTextBuffer &out, QStringView text)
{
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char *entity = c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : c == u'"' ? "&quot;" : nullptr;
        if (!entity)
            continue;
        out.appendUtf8(text.mid(plainFrom, i - plainFrom));
        out.append(entity);
        plainFrom = i + 1;
    }
    out.appendUtf8(text.mid(plainFrom));
}

template<typename T>
void appendNumber(ExportTextBuffer &out, T value)
{
    // std::to_chars ignores the locale and gives a double its shortest text that reads back to the
    // same value, so 0.1 is written as 0.1. That takes at most 24 characters, and a 64-bit integer
    // at most 20, so the buffer cannot run out.
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(std::string_view(digits, std::size_t(r.ptr - digits)));
}

// Decides whether writeText adds xml:space="preserve", which tells readers to keep the outer white
// space. Space inside the text does not count.
bool startsOrEndsWithSpace(QStringView text)
{
    const auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    return !text.isEmpty() && (space(text.front()) || space(text.back()));
}

// Why a sheet name cannot name a sheet, or nothing when it can.
std::optional<QString> sheetNameProblem(const QString &name, const std::vector<QString> &before)
{
    // Counts a surrogate pair as one character by skipping its low half, so 31 emoji, which are 62
    // code units, are within the limit.
    qsizetype characters = 0;
    for (const QChar c : name)
        characters += c.isLowSurrogate() ? 0 : 1;
    // Has to come before the apostrophe test, since front() and back() need a name that is not
    // empty.
    if (characters == 0)
        return QStringLiteral("a sheet name cannot be empty");
    if (characters > kMaxSheetNameLength)
        return QStringLiteral("a sheet name holds at most 31 characters");
    for (const QChar c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            return QStringLiteral("a sheet name cannot hold any of [ ] : * ? / \\");
        if (c.unicode() < 0x20 || c.unicode() >= 0xFFFE)
            return QStringLiteral("a sheet name cannot hold control characters");
    }
    if (name.front() == u'\'' || name.back() == u'\'')
        return QStringLiteral("a sheet name cannot start or end with an apostrophe");
    // Case is ignored: after "Data", a sheet called "data" is refused. The texts returned here
    // complete the sentence that encodeSheetsParts puts in its error.
    for (const QString &s : before)
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("the workbook has a sheet of that name already");
    return std::nullopt;
}

// How the workbook's styles are written: the `s` attribute of each style's cells (0, the default,
// for General and for a style out of range) and the custom number formats behind them.
struct StyleTable {
    std::vector<QString> customCodes;       // numFmtId 164 + k
    std::vector<std::uint32_t> numFmtOfXf;  // per workbook style
    std::vector<bool> tooLong;              // per workbook style; refused once a cell uses it

    // Styles keep their numbers, and equal codes share one format. For the codes General, 0.00,
    // General, 0.00 this gives customCodes {0.00} and numFmtOfXf {0, 164, 0, 164}; a cell in style
    // 3 is then written with s="3", one in style 2 with no s.
    explicit StyleTable(const std::vector<CellStyle> &styles)
    {
        // At least one entry even without styles, because cells without an s attribute refer to
        // entry 0.
        numFmtOfXf.assign(std::max<std::size_t>(1, styles.size()), 0);
        tooLong.assign(numFmtOfXf.size(), false);
        // Style 0 is skipped, so it stays the default whatever format it names.
        for (std::size_t s = 1; s < styles.size(); ++s) {
            const QString &code = styles[s].numberFormat;
            if (code == QLatin1String("General"))
                continue;
            // Not an error yet: a workbook may carry such a format without using it. The entry
            // stays 0, and cellXf throws when a cell refers to it.
            if (code.size() > kMaxNumberFormatLength) {
                tooLong[s] = true;
                continue;
            }
            std::size_t k = 0;
            while (k < customCodes.size() && customCodes[k] != code)
                ++k;
            if (k == customCodes.size())
                customCodes.push_back(code);
            // Ids below 164 belong to the built-in formats, so the custom ones start there.
            // stylesPart repeats the same sum when it declares them.
            numFmtOfXf[s] = std::uint32_t(164 + k);
        }
    }

    // The `s` of a cell in style `style`; 0 writes none.
    std::uint32_t xfOf(std::uint32_t style) const
    {
        // The bounds test comes first, so a style number past the table falls back to the default
        // instead of reading outside it.
        return style < numFmtOfXf.size() && numFmtOfXf[style] != 0 ? style : 0;
    }
};

// One run of a sheet's rows, formatted and deflated by a worker.
struct Piece {
    // A half-open range of positions among the held rows, not of sheet row numbers: a sheet may
    // hold fewer rows than it spans.
    std::size_t first = 0;
    std::size_t last = 0;
    bool opensSheet = false;
    bool closesSheet = false;
    DeflatedPiece out;
    // Carries an error out of the worker, for encodeSheet to throw on its own thread.
    std::optional<ExportError> failure;
};

// The buffers of the pieces being written, each used by one worker at a time and kept from piece
// to piece and sheet to sheet: fresh memory for every piece cost more than formatting it.
class ScratchPool {
public:
    struct Scratch {
        ExportTextBuffer xml;
        QByteArray deflated;
        std::vector<Cell> cells; // a row's cells, where the sheet makes them
    };

    std::unique_ptr<Scratch> take()
    {
        const QMutexLocker lock(&m_mutex);
        // A new buffer is made only when all the others are in use, so there are never more of
        // them than pieces written at the same time.
        if (m_free.empty())
            return std::make_unique<Scratch>();
        std::unique_ptr<Scratch> s = std::move(m_free.back());
        m_free.pop_back();
        return s;
    }

    void give(std::unique_ptr<Scratch> s)
    {
        // Emptied here so that the next taker starts with no text. The buffer still belongs to
        // this worker alone at this point, so the lock is not needed yet.
        s->xml.clear();
        const QMutexLocker lock(&m_mutex);
        m_free.push_back(std::move(s));
    }

private:
    QMutex m_mutex;
    std::vector<std::unique_ptr<Scratch>> m_free;
};

// Formats the pieces of one sheet as worksheet XML. Workers share one object and call write() at
// the same time, which works because nothing in it changes after construction. It keeps references
// to the sheet and the styles, so these have to outlive it.
class SheetXml {
public:
    SheetXml(const SheetRows &sheet, const std::vector<CellStyle> &styleList, const StyleTable &styles, bool selected)
        : m_sheet(sheet), m_name(sheet.name()), m_styleList(styleList), m_styles(styles), m_selected(selected)
    {
        // Letters are prepared only for columns a sheet can have; writeRow refuses a wider row
        // before it looks any up. It relies on width() covering every cell of the rows within that
        // limit.
        const qsizetype width = std::min<qsizetype>(sheet.width(), kMaxSheetColumns);
        m_columns.reserve(std::size_t(width));
        for (qsizetype c = 0; c < width; ++c) {
            const QString ref = cellReference(0, c);
            // The reference of a cell in row 0 ends in the single digit 1, so dropping one
            // character leaves the letters: "AB1" gives "AB".
            m_columns.push_back(ref.left(ref.size() - 1).toStdString());
        }
    }

    // Stores a failure in the piece instead of throwing it. With several pieces failing, the error
    // reported is then that of the earliest rows, whichever worker ran into trouble first.
    void write(Piece &piece, ScratchPool &pool) const
    {
        std::unique_ptr<ScratchPool::Scratch> scratch = pool.take();
        ExportTextBuffer &xml = scratch->xml;
        try {
            if (piece.opensSheet)
                writeHead(xml);
            // A sheet may build the row in scratch->cells, so a row counts as valid only until the
            // next one is asked for.
            for (std::size_t i = piece.first; i < piece.last; ++i)
                writeRow(xml, m_sheet.row(i, scratch->cells));
            if (piece.closesSheet)
                xml.append("</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                           "header=\"0.3\" footer=\"0.3\"/></worksheet>");
            // The last argument marks the piece that ends the sheet's compressed data.
            piece.out = deflatePiece(xml.data(), std::size_t(xml.size()), piece.closesSheet, scratch->deflated);
        } catch (const ExportError &e) {
            piece.failure = e;
        } catch (const std::bad_alloc &) {
            piece.failure.emplace(QStringLiteral("There is not enough memory to write the sheet \"%1\".").arg(m_name));
        }
        pool.give(std::move(scratch));
    }

private:
    void writeHead(ExportTextBuffer &xml) const
    {
        xml.append(kXmlDeclaration);
        xml.append("<worksheet xmlns=\"");
        xml.append(kMainNs);
        xml.append("\" xmlns:r=\"");
        xml.append(kRelNs);
        xml.append("\"><dimension ref=\"A1");
        const qsizetype rows = m_sheet.rowCount();
        const qsizetype width = m_sheet.width();
        // An empty sheet or a single cell keeps the plain "A1". Otherwise the opposite corner
        // follows: 10 rows of 3 columns give "A1:C10".
        if (rows > 0 && width > 0 && (rows > 1 || width > 1)) {
            xml.append(':');
            xml.appendUtf8(cellReference(rows - 1, width - 1));
        }
        // The quote that opens both texts closes the ref attribute left open above.
        xml.append(m_selected ? "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                              : "\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>");
        xml.append("<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>");
    }

    [[noreturn]] void tooWide(qsizetype r, qsizetype columns) const
    {
        throw ExportError(QStringLiteral("Row %1 of the sheet \"%2\" has %3 cells; a sheet holds at most 16,384 columns.")
                              .arg(r + 1)
                              .arg(m_name)
                              .arg(columns));
    }

    void writeRow(ExportTextBuffer &xml, const SheetRows::Row &row) const
    {
        const qsizetype r = row.number;
        if (row.count == 0)
            return;
        // Without a column list the cells stand side by side from column 0.
        const auto columnOf = [&row](std::size_t j) { return row.columns ? qsizetype(row.columns[j]) : qsizetype(j); };
        // One test covers the whole row provided its columns ascend, so that the last cell is also
        // the rightmost.
        const qsizetype lastColumn = columnOf(row.count - 1);
        if (lastColumn >= kMaxSheetColumns)
            tooWide(r, lastColumn + 1);
        // Formatted once, since the number recurs in the reference of each written cell. The row
        // limit of 1,048,576 has seven digits, well within the buffer.
        char rowDigits[16];
        const auto end = std::to_chars(rowDigits, rowDigits + sizeof rowDigits, r + 1).ptr;
        const std::string_view rowNumber(rowDigits, std::size_t(end - rowDigits));
        // The row element is opened by the first cell that is actually written. A row of unstyled
        // blanks therefore leaves nothing behind, and later rows keep their place through their
        // explicit numbers.
        bool opened = false;
        for (std::size_t j = 0; j < row.count; ++j) {
            const Cell &cell = row.cells[j];
            const qsizetype c = columnOf(j);
            // Looked up before blanks are skipped, so an empty cell with an overlong number format
            // fails the export too.
            const std::uint32_t xf = cellXf(cell, r, c);
            const bool blank = cell.kind == CellKind::Empty
                || ((cell.kind == CellKind::Text || cell.kind == CellKind::Error) && cell.text.isEmpty());
            // A blank cell is written only to keep its style. Empty text counts as blank, so it
            // reads back as an absent or empty cell, not as a text.
            if (blank && xf == 0)
                continue;
            if (!opened) {
                xml.append("<row r=\"");
                xml.append(rowNumber);
                xml.append("\">");
                opened = true;
            }
            xml.append("<c r=\"");
            xml.append(m_columns[std::size_t(c)]);
            xml.append(rowNumber);
            // The r attribute, or s when there is one, is still open here. Each continuation below
            // therefore begins with the closing quote, and a new kind of cell has to do the same.
            if (xf != 0) {
                xml.append("\" s=\"");
                appendNumber(xml, xf);
            }
            if (blank) {
                xml.append("\"/>");
                continue;
            }
            switch (cell.kind) {
            case CellKind::Empty: break;
            case CellKind::Number:
            case CellKind::DateSerial:
                // Infinities and NaN have no numeric form in a cell, so they are written as text.
                // A date goes out as its bare serial number; its style is what makes it show as a
                // date.
                if (std::isfinite(cell.number)) {
                    xml.append("\"><v>");
                    appendNumber(xml, cell.number);
                    xml.append("</v></c>");
                } else {
                    writeText(xml, plainNumberText(cell.number));
                }
                break;
            case CellKind::Boolean: xml.append(cell.number != 0 ? "\" t=\"b\"><v>1</v></c>" : "\" t=\"b\"><v>0</v></c>"); break;
            case CellKind::Text:
            // Errors take the same path as texts, so a cell holding #N/A is stored as that string
            // and not as an error value.
            case CellKind::Error:
                // The length is in UTF-16 code units, before any escaping, so the entities added
                // later do not count towards the limit.
                if (cell.text.size() > kMaxCellTextLength)
                    throw ExportError(QStringLiteral("The cell %1 of the sheet \"%2\" holds %3 characters; a cell "
                                                     "holds at most 32,767 characters.")
                                          .arg(cellReference(r, c), m_name)
                                          .arg(cell.text.size()));
                writeText(xml, cell.text);
                break;
            }
        }
        if (opened)
            xml.append("</row>");
    }

    std::uint32_t cellXf(const Cell &cell, qsizetype r, qsizetype c) const
    {
        // Has to precede xfOf, which would return 0 for such a style and silently drop the format.
        if (cell.style < m_styles.tooLong.size() && m_styles.tooLong[cell.style])
            throw ExportError(QStringLiteral("The number format \"%1\" of the cell %2 of the sheet \"%3\" is longer "
                                             "than 255 characters.")
                                  .arg(m_styleList[cell.style].numberFormat, cellReference(r, c), m_name));
        return m_styles.xfOf(cell.style);
    }

    // Continues a cell whose last attribute is still open. Texts are stored inside the cell, so
    // there is no shared string table and one piece needs nothing from another.
    static void writeText(ExportTextBuffer &xml, QStringView text)
    {
        xml.append(startsOrEndsWithSpace(text) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                               : "\" t=\"inlineStr\"><is><t>");
        appendXmlText(xml, text);
        xml.append("</t></is></c>");
    }

    const SheetRows &m_sheet;
    const QString m_name;
    const std::vector<CellStyle> &m_styleList;
    const StyleTable &m_styles;
    bool m_selected;
    std::vector<std::string> m_columns; // the letters of each column
};

// The sheet's rows in pieces of about kCellsPerPiece cells; one piece for a sheet without rows.
std::vector<Piece> piecesOf(const SheetRows &sheet)
{
    std::vector<Piece> pieces;
    Piece current;
    std::size_t cells = 0;
    const std::size_t held = sheet.heldRows();
    for (std::size_t i = 0; i < held; ++i) {
        // The extra 1 stands for the row itself, so long stretches of empty rows are divided as
        // well. Rows of 10 cells count 11 each, and a piece closes with its 5,958th row, at
        // 65,538.
        cells += sheet.cellsIn(i) + 1;
        if (cells >= kCellsPerPiece) {
            current.last = i + 1;
            pieces.push_back(current);
            current.first = i + 1;
            cells = 0;
        }
    }
    current.last = held;
    // Adds the rows left over. When the last row has just closed a piece nothing is added, while a
    // sheet without rows still gets one empty piece to carry its head and tail.
    if (pieces.empty() || current.first < current.last)
        pieces.push_back(current);
    // Set once the division is final; a lone piece gets both marks and so holds the complete
    // document.
    pieces.front().opensSheet = true;
    pieces.back().closesSheet = true;
    return pieces;
}

std::vector<DeflatedPiece> encodeSheet(const SheetRows &sheet, const std::vector<CellStyle> &styleList,
                                       const StyleTable &styles, bool selected, ScratchPool &pool)
{
    const SheetXml xml(sheet, styleList, styles, selected);
    std::vector<Piece> pieces = piecesOf(sheet);
    // A single piece is written on the calling thread. With more, each call touches its own
    // element of the vector, so the pieces need no lock.
    if (pieces.size() == 1)
        xml.write(pieces.front(), pool);
    else
        forEachSideBySide(pieces.size(), [&xml, &pool, &pieces](std::size_t i) { xml.write(pieces[i], pool); });
    std::vector<DeflatedPiece> out;
    out.reserve(pieces.size());
    // The vector is in row order, whatever order the workers finished in, and the deflated pieces
    // have to be joined in that order.
    for (Piece &p : pieces) {
        if (p.failure)
            throw *p.failure;
        out.push_back(std::move(p.out));
    }
    return out;
}

QByteArray stylesPart(const StyleTable &styles)
{
    ExportTextBuffer xml;
    xml.append(kXmlDeclaration);
    xml.append("<styleSheet xmlns=\"");
    xml.append(kMainNs);
    xml.append("\">");
    // The element is left out altogether when there are no custom formats, rather than written
    // with a count of 0.
    if (!styles.customCodes.empty()) {
        xml.append("<numFmts count=\"");
        appendNumber(xml, styles.customCodes.size());
        xml.append("\">");
        for (std::size_t k = 0; k < styles.customCodes.size(); ++k) {
            xml.append("<numFmt numFmtId=\"");
            appendNumber(xml, 164 + k);
            xml.append("\" formatCode=\"");
            appendXmlAttribute(xml, styles.customCodes[k]);
            xml.append("\"/>");
        }
        xml.append("</numFmts>");
    }
    // One font, one border and one base format are enough, as every entry written below refers to
    // number 0 of each.
    xml.append("<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
               "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
               "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
               "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
               "<cellXfs count=\"");
    appendNumber(xml, styles.numFmtOfXf.size());
    xml.append("\">");
    // One entry per workbook style, in the same order, because the s of a cell is its style
    // number. Leaving out the unused ones would shift all that follow.
    for (const std::uint32_t id : styles.numFmtOfXf) {
        xml.append("<xf numFmtId=\"");
        appendNumber(xml, id);
        xml.append(id != 0 ? "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
                           : "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
    }
    xml.append("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>");
    return xml.take();
}

// Sheet k gets the id rId(k + 1), which workbookRelationships maps to sheet(k + 1).xml. The order
// of `sheets` is therefore both the tab order and the link to the sheet contents.
QByteArray workbookPart(bool date1904, const std::vector<const SheetRows *> &sheets)
{
    ExportTextBuffer xml;
    xml.append(kXmlDeclaration);
    xml.append("<workbook xmlns=\"");
    xml.append(kMainNs);
    xml.append("\" xmlns:r=\"");
    xml.append(kRelNs);
    // Only declares the date system. The serial numbers in the cells are written as they are, so
    // the flag has to match the system they were counted in.
    xml.append(date1904 ? "\"><workbookPr date1904=\"1\"/>" : "\"><workbookPr/>");
    xml.append("<bookViews><workbookView/></bookViews><sheets>");
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        xml.append("<sheet name=\"");
        appendXmlAttribute(xml, sheets[k]->name());
        xml.append("\" sheetId=\"");
        appendNumber(xml, k + 1);
        xml.append("\" r:id=\"rId");
        appendNumber(xml, k + 1);
        xml.append("\"/>");
    }
    xml.append("</sheets></workbook>");
    return xml.take();
}

QByteArray workbookRelationships(std::size_t sheetCount)
{
    ExportTextBuffer xml;
    xml.append(kXmlDeclaration);
    xml.append("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (std::size_t k = 1; k <= sheetCount; ++k) {
        xml.append("<Relationship Id=\"rId");
        appendNumber(xml, k);
        xml.append("\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                   "Target=\"worksheets/sheet");
        appendNumber(xml, k);
        xml.append(".xml\"/>");
    }
    // The styles take the id after the last sheet, so with 3 sheets they are rId4 and collide with
    // none of them.
    xml.append("<Relationship Id=\"rId");
    appendNumber(xml, sheetCount + 1);
    xml.append("\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
               "Target=\"styles.xml\"/></Relationships>");
    return xml.take();
}

QByteArray contentTypes(std::size_t sheetCount)
{
    ExportTextBuffer xml;
    xml.append(kXmlDeclaration);
    xml.append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/xl/workbook.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
    // Has to name the same paths that encodeSheetsParts gives the sheets in the package.
    for (std::size_t k = 1; k <= sheetCount; ++k) {
        xml.append("<Override PartName=\"/xl/worksheets/sheet");
        appendNumber(xml, k);
        xml.append(".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
    }
    xml.append("<Override PartName=\"/xl/styles.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
    return xml.take();
}

// The entry point of the package: a reader follows this relationship to find the workbook part.
QByteArray packageRelationships()
{
    return QByteArray(kXmlDeclaration.data(), qsizetype(kXmlDeclaration.size()))
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"xl/workbook.xml\"/></Relationships>";
}

// A sheet of a workbook model: its rows as they are held.
class ModelSheetRows final : public SheetRows {
public:
    explicit ModelSheetRows(const Sheet &sheet) : m_sheet(sheet) { }

    QString name() const override { return m_sheet.name; }
    std::size_t heldRows() const override { return m_sheet.rows.size(); }
    qsizetype rowCount() const override { return m_sheet.rowCount(); }
    qsizetype width() const override { return m_sheet.width(); }
    std::size_t cellsIn(std::size_t i) const override { return m_sheet.rows[i].size(); }
    // The row points straight into the model and leaves the scratch vector unused, so the model
    // must not change while it is being encoded.
    Row row(std::size_t i, std::vector<Cell> &) const override
    {
        const std::vector<Cell> &cells = m_sheet.rows[i];
        // The column lists may be missing for the whole sheet or just for this row. Either way a
        // null pointer tells writeRow that the cells are contiguous from column 0.
        const bool placed = !m_sheet.cellColumns.empty() && !m_sheet.cellColumns[i].empty();
        return Row{cells.data(), cells.size(), placed ? m_sheet.cellColumns[i].data() : nullptr, m_sheet.rowNumberOf(i)};
    }

private:
    const Sheet &m_sheet;
};

// A workbook holds at least one sheet: this one when it has none of its own.
class BlankSheetRows final : public SheetRows {
public:
    QString name() const override { return QStringLiteral("Sheet1"); }
    std::size_t heldRows() const override { return 0; }
    qsizetype rowCount() const override { return 0; }
    qsizetype width() const override { return 0; }
    std::size_t cellsIn(std::size_t) const override { return 0; }
    Row row(std::size_t, std::vector<Cell> &) const override { return {}; }
};

} // namespace

QString cellReference(qsizetype row, qsizetype column)
{
    QString letters;
    // Letters count from 1 with no zero digit, hence the n - 1 in both places. Column 27 starts as
    // n = 28, gives B, continues with n = 1, gives A, and ends as "AB"; column 25 gives just "Z".
    for (qsizetype n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    return letters + QString::number(row + 1);
}

// Removes the first sheet whose name matches exactly, case included, and returns false when there
// is none. Pointers and references to the sheets after it become invalid.
bool deleteSheet(Workbook &workbook, const QString &name)
{
    for (auto it = workbook.sheets.begin(); it != workbook.sheets.end(); ++it) {
        if (it->name == name) {
            workbook.sheets.erase(it);
            return true;
        }
    }
    return false;
}

// Sheets named kDeletedSheetName are left out. If no others remain, the result holds the one blank
// sheet that encodeSheetsParts puts in.
QByteArray encodeWorkbookBytes(const Workbook &workbook)
{
    std::vector<ModelSheetRows> models;
    models.reserve(workbook.sheets.size());
    for (const Sheet &sheet : workbook.sheets)
        if (sheet.name != kDeletedSheetName)
            models.emplace_back(sheet);
    // Pointers are taken only after `models` is complete, since they refer to its elements.
    std::vector<const SheetRows *> sheets;
    for (const ModelSheetRows &m : models)
        sheets.push_back(&m);
    return encodeSheetsBytes(sheets, workbook.styles, workbook.date1904);
}

QByteArray encodeSheetsBytes(const std::vector<const SheetRows *> &sheets, const std::vector<CellStyle> &styles,
                             bool date1904)
{
    return joinParts(encodeSheetsParts(sheets, styles, date1904));
}

std::vector<QByteArray> encodeSheetsParts(const std::vector<const SheetRows *> &given,
                                          const std::vector<CellStyle> &styleList, bool date1904)
{
    // All sheets are checked before any is encoded, so a bad name or too many rows costs no
    // formatting work. `names` holds those accepted so far, for the duplicate test.
    std::vector<const SheetRows *> sheets;
    std::vector<QString> names;
    for (const SheetRows *sheet : given) {
        const QString name = sheet->name();
        if (sheet->rowCount() > kMaxSheetRows)
            throw ExportError(QStringLiteral("The sheet \"%1\" has %2 rows; a sheet holds at most 1,048,576 rows.")
                                  .arg(name)
                                  .arg(sheet->rowCount()));
        if (const std::optional<QString> problem = sheetNameProblem(name, names))
            throw ExportError(QStringLiteral("\"%1\" cannot name a sheet: %2.").arg(name, *problem));
        sheets.push_back(sheet);
        names.push_back(name);
    }
    // Declared outside the condition because `sheets` keeps its address until the encoding is
    // done.
    const BlankSheetRows blank;
    if (sheets.empty())
        sheets.push_back(&blank);

    // Shared by all the sheets, so that their style numbers refer to the single styles part
    // written below.
    const StyleTable styles(styleList);
    ZipWriter zip;
    zip.add("[Content_Types].xml", contentTypes(sheets.size()));
    zip.add("_rels/.rels", packageRelationships());
    zip.add("xl/workbook.xml", workbookPart(date1904, sheets));
    zip.add("xl/_rels/workbook.xml.rels", workbookRelationships(sheets.size()));
    zip.add("xl/styles.xml", stylesPart(styles));
    ScratchPool pool;
    // Sheets are encoded one after another, with the parallel work inside each, so the buffers in
    // `pool` are reused from sheet to sheet. The first sheet is the one shown as selected.
    for (std::size_t k = 0; k < sheets.size(); ++k)
        zip.add("xl/worksheets/sheet" + std::to_string(k + 1) + ".xml",
                encodeSheet(*sheets[k], styleList, styles, k == 0, pool));
    return zip.finishParts();
}

} // namespace qv
