#include "tables/xlsx/xlsx_reader_internal.h"

#include "tables/xlsx/xlsx_markup_scanner.h"

#include "core/datetime/serial_date.h"
#include "core/model/pipeline_input.h"
#include "tables/memory/heap_reserve.h"

#include <QDateTime>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace qv::xlsx_reader_internal {

namespace {

constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
// A pipeline takes as many input columns as the widest sheet gives, and no document more.
static_assert(MaxColumns == kMaxInputColumns);
// Serial 0 of the 1904 date system is serial 1462 of the 1900 one.
constexpr double kDays1904 = 1462;
// The most memory readied ahead for one sheet's cells (bytes).
constexpr std::int64_t kMaxHeapReserve = std::int64_t(256) << 20;

QString cellRef(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// Parses "B12" (or "B" when rows are absent) into zero-based column and row; row is -1 when the
// reference has none.
bool parseCellRef(const char *ref, int &col, int &row)
{
    const char *p = ref;
    long c = 0;
    int letters = 0;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        c = c * 26 + ((*p & ~0x20) - 'A' + 1);
        ++p;
        if (++letters > 3)
            return false;
    }
    if (letters == 0 || c > MaxColumns)
        return false;
    col = int(c - 1);
    row = -1;
    if (*p == 0)
        return true;
    long r = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + (*p - '0');
        ++p;
        if (++digits > 7)
            return false;
    }
    if (*p != 0 || digits == 0 || r < 1 || r > MaxRows)
        return false;
    row = int(r - 1);
    return true;
}

// Days from the workbook's epoch to an ISO 8601 date or date-time text; nullopt when unreadable.
std::optional<double> isoToSerial(const std::string &text, bool date1904)
{
    const QString s = QString::fromUtf8(text).trimmed();
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        dt = QDateTime(d, QTime(0, 0));
    }
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const double days = double(dt.date().toJulianDay() - epoch.toJulianDay());
    const double time = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days + time;
}

[[noreturn]] void tooManyCells(std::int64_t maxCells)
{
    throw ImportError(
        QStringLiteral("The XLSX workbook is too large to read: its sheets hold more than %1 cells.").arg(maxCells));
}

enum class CellType { Number, SharedString, FormulaString, InlineString, Boolean, Error, Date };

class SheetHandler : public XmlHandler {
public:
    SheetHandler(Sheet &sheet, const std::vector<QString> &strings, const std::vector<NumberFormatKind> &styleKinds,
                 bool date1904, std::int64_t &cellBudget, std::int64_t maxCells)
        : m_sheet(sheet), m_strings(strings), m_styleKinds(styleKinds), m_date1904(date1904), m_budget(cellBudget),
          m_maxCells(maxCells)
    { }

    // A handler for a stretch of `like`'s sheet data that starts at a row boundary, holding its
    // cells in `sheet`. `later`: the stretch does not start the sheet data, so what the state before
    // it decides (the number of a row without one, the place of a cell outside any row) is not known.
    SheetHandler(const SheetHandler &like, Sheet &sheet, std::int64_t &cellBudget, bool later)
        : m_sheet(sheet), m_strings(like.m_strings), m_styleKinds(like.m_styleKinds), m_date1904(like.m_date1904),
          m_budget(cellBudget), m_maxCells(like.m_maxCells), m_inData(true), m_later(later)
    { }

    // As a handler is before its first row: in the sheet data, with no cell held.
    bool atRest() const
    {
        return m_inData && !m_inCell && !m_inV && !m_inIs && !m_inT && m_phonetic == 0 && m_row == -1
            && m_nextCol == 0 && m_stored == 0 && m_sheet.rows.empty();
    }

    std::int64_t budget() const { return m_budget; }

    // Whether a stretch met something the state before it decides.
    bool needsWhatCameBefore() const { return m_needsBefore; }

    // Takes the cells of the stretch that follows what this handler has read, as if it had read it
    // too; false when that is not known to give the same (the stretch goes on with the last row
    // held, or the cells pass the budget, whose message a plain read gives).
    bool absorb(SheetHandler &&next)
    {
        auto &rows = m_sheet.rows;
        auto &numbers = m_sheet.rowNumbers;
        auto &columns = m_sheet.cellColumns;
        auto &more = next.m_sheet;
        if (!more.rows.empty()) {
            if (!numbers.empty()) {
                if (more.rowNumbers.front() == numbers.back())
                    return false;
                m_rowsUnordered = m_rowsUnordered || more.rowNumbers.front() < numbers.back();
            }
            rows.insert(rows.end(), std::make_move_iterator(more.rows.begin()), std::make_move_iterator(more.rows.end()));
            numbers.insert(numbers.end(), more.rowNumbers.begin(), more.rowNumbers.end());
            columns.insert(columns.end(), std::make_move_iterator(more.cellColumns.begin()),
                           std::make_move_iterator(more.cellColumns.end()));
            more = Sheet();
        }
        m_rowsUnordered = m_rowsUnordered || next.m_rowsUnordered;
        m_stored += next.m_stored;
        m_lastValueRow = std::max(m_lastValueRow, next.m_lastValueRow);
        m_lastValueCol = std::max(m_lastValueCol, next.m_lastValueCol);
        if (!next.m_fresh) {
            m_row = next.m_row;
            m_col = next.m_col;
            m_nextCol = next.m_nextCol;
            m_fresh = false;
        }
        return m_stored <= m_budget
            && (m_lastValueRow < 0 || (std::int64_t(m_lastValueRow) + 1) * (std::int64_t(m_lastValueCol) + 1) <= m_budget);
    }

    void start(QName n, const char **a) override
    {
        if (!isMain(n.ns))
            return;
        const std::string_view l = n.local;
        if (l == "c") {
            startCell(a);
        } else if (l == "v") {
            if (m_inCell) {
                m_inV = true;
                m_hasV = true;
                m_buf.clear();
            }
        } else if (l == "is") {
            if (m_inCell) {
                m_inIs = true;
                m_hasV = true;
                m_buf.clear();
            }
        } else if (l == "rPh") {
            ++m_phonetic;
        } else if (l == "t") {
            if (m_inIs && m_phonetic == 0)
                m_inT = true;
        } else if (l == "row") {
            startRow(a);
        } else if (l == "sheetData") {
            m_inData = true;
        }
    }

    void end(QName n) override
    {
        if (!isMain(n.ns))
            return;
        const std::string_view l = n.local;
        if (l == "c") {
            if (m_inCell)
                endCell();
            m_inCell = false;
        } else if (l == "v") {
            m_inV = false;
        } else if (l == "t") {
            m_inT = false;
        } else if (l == "is") {
            m_inIs = false;
        } else if (l == "rPh") {
            --m_phonetic;
        } else if (l == "sheetData") {
            m_inData = false;
        }
    }

    void text(const char *s, int len) override
    {
        if (m_inV || m_inT)
            m_buf.append(s, size_t(len));
    }

    // Puts the rows and each row's cells in order (a later cell at a position replaces an earlier
    // one), trims the sheet to the rows and columns that hold values, and drops the indexes of what
    // stands side by side from 0.
    void finish()
    {
        if (m_lastValueRow < 0) {
            m_sheet.rows.clear();
            m_sheet.rowNumbers.clear();
            m_sheet.cellColumns.clear();
            return;
        }
        const std::int64_t positions = (std::int64_t(m_lastValueRow) + 1) * (std::int64_t(m_lastValueCol) + 1);
        if (positions > m_budget)
            tooMany();
        m_budget -= positions;
        if (m_rowsUnordered)
            orderRows();
        auto &rows = m_sheet.rows;
        auto &numbers = m_sheet.rowNumbers;
        auto &columns = m_sheet.cellColumns;
        std::size_t kept = 0;
        bool rowsSideBySide = true;
        bool cellsSideBySide = true;
        for (std::size_t i = 0; i < rows.size() && numbers[i] <= std::uint32_t(m_lastValueRow); ++i) {
            std::vector<Cell> &cells = rows[i];
            std::vector<std::uint32_t> &cols = columns[i];
            if (!cols.empty()) {
                orderCells(cells, cols);
                const auto past = std::upper_bound(cols.begin(), cols.end(), std::uint32_t(m_lastValueCol));
                cells.resize(std::size_t(past - cols.begin()));
                cols.resize(cells.size());
                if (!cols.empty() && cols.back() == cols.size() - 1)
                    cols = {};
            } else if (cells.size() > std::size_t(m_lastValueCol) + 1) {
                cells.resize(std::size_t(m_lastValueCol) + 1);
            }
            if (cells.empty())
                continue;
            cellsSideBySide = cellsSideBySide && cols.empty();
            rowsSideBySide = rowsSideBySide && numbers[i] == kept;
            if (kept != i) {
                rows[kept] = std::move(cells);
                numbers[kept] = numbers[i];
                columns[kept] = std::move(cols);
            }
            ++kept;
        }
        rows.resize(kept);
        numbers.resize(kept);
        columns.resize(kept);
        if (rowsSideBySide)
            numbers = {};
        if (cellsSideBySide)
            columns = {};
    }

private:
    [[noreturn]] void tooMany() { tooManyCells(m_maxCells); }

    void startRow(const char **a)
    {
        const char *r = attr(a, "r");
        m_needsBefore = m_needsBefore || (m_later && m_fresh && !r);
        m_fresh = false;
        long long idx;
        if (r) {
            if (!parseInt(r, idx) || idx < 1 || idx > MaxRows) {
                fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: sheet \"%1\" has a row numbered %2.")
                                     .arg(m_sheet.name, QString::fromUtf8(r))));
                return;
            }
            m_row = int(idx - 1);
        } else {
            ++m_row;
        }
        m_nextCol = 0;
    }

    void startCell(const char **a)
    {
        if (!m_inData)
            return;
        m_needsBefore = m_needsBefore || (m_later && m_fresh);
        m_fresh = false;
        m_inCell = true;
        m_hasV = false;
        m_buf.clear();
        if (m_row < 0)
            m_row = 0;
        const char *r = attr(a, "r");
        if (r) {
            int col, row;
            if (!parseCellRef(r, col, row)) {
                fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: sheet \"%1\" has a cell at \"%2\".")
                                     .arg(m_sheet.name, QString::fromUtf8(r))));
                m_inCell = false;
                return;
            }
            m_col = col;
            if (row >= 0)
                m_row = row;
        } else {
            m_col = m_nextCol;
            if (m_col >= MaxColumns) {
                fail(ImportError(
                    QStringLiteral("The XLSX workbook is corrupt: a row of sheet \"%1\" has more than %2 cells.")
                        .arg(m_sheet.name)
                        .arg(MaxColumns)));
                m_inCell = false;
                return;
            }
        }
        m_nextCol = m_col + 1;
        m_style = 0;
        if (const char *s = attr(a, "s")) {
            long long v;
            if (parseInt(s, v) && v >= 0 && size_t(v) < m_styleKinds.size())
                m_style = std::uint32_t(v);
        }
        m_type = CellType::Number;
        if (const char *t = attr(a, "t")) {
            const std::string_view tv(t);
            if (tv == "s")
                m_type = CellType::SharedString;
            else if (tv == "str")
                m_type = CellType::FormulaString;
            else if (tv == "inlineStr")
                m_type = CellType::InlineString;
            else if (tv == "b")
                m_type = CellType::Boolean;
            else if (tv == "e")
                m_type = CellType::Error;
            else if (tv == "d")
                m_type = CellType::Date;
        }
    }

    void badValue(const char *what)
    {
        fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: cell %1 of sheet \"%2\" holds %3 \"%4\".")
                             .arg(cellRef(m_row, m_col), m_sheet.name, QLatin1String(what),
                                  QString::fromUtf8(m_buf.data(), qsizetype(std::min<size_t>(m_buf.size(), 40))))));
    }

    void endCell()
    {
        Cell c;
        c.style = m_style;
        // An empty <v> is a formula whose value was never computed: no cached value.
        if (m_hasV && m_type != CellType::InlineString && m_buf.find_first_not_of(" \t\r\n") == std::string::npos)
            m_hasV = false;
        if (m_hasV) {
            switch (m_type) {
            case CellType::Number: {
                double v;
                bool integral;
                if (!parseDouble(m_buf, v, integral))
                    return badValue("the number");
                const bool date = m_style < m_styleKinds.size() && m_styleKinds[m_style] != NumberFormatKind::Number;
                // A date past the last one the date engine holds would wrap or be invented later on.
                if (date && !serialToDateTime(m_date1904 ? v + kDays1904 : v))
                    return badValue("the date serial");
                c.kind = date ? CellKind::DateSerial : CellKind::Number;
                c.number = v;
                c.integral = integral;
                break;
            }
            case CellType::SharedString: {
                long long idx;
                if (!parseInt(m_buf, idx) || idx < 0 || size_t(idx) >= m_strings.size()) {
                    fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: cell %1 of sheet \"%2\" refers to "
                                                    "shared string %3, but the workbook has %4.")
                                         .arg(cellRef(m_row, m_col), m_sheet.name, QString::fromUtf8(m_buf.c_str()))
                                         .arg(m_strings.size())));
                    return;
                }
                c.kind = CellKind::Text;
                c.text = m_strings[size_t(idx)];
                break;
            }
            case CellType::FormulaString:
            case CellType::InlineString:
                c.kind = CellKind::Text;
                c.text = unescapeText(QString::fromUtf8(m_buf.data(), qsizetype(m_buf.size())));
                break;
            case CellType::Boolean: {
                long long b;
                if (!parseInt(m_buf, b) || (b != 0 && b != 1))
                    return badValue("the boolean");
                c.kind = CellKind::Boolean;
                c.number = double(b);
                break;
            }
            case CellType::Error:
                c.kind = CellKind::Error;
                c.text = QString::fromUtf8(m_buf.data(), qsizetype(m_buf.size())).trimmed();
                break;
            case CellType::Date: {
                const auto serial = isoToSerial(m_buf, m_date1904);
                if (!serial)
                    return badValue("the date");
                c.kind = CellKind::DateSerial;
                c.number = *serial;
                break;
            }
            }
        }
        if (c.kind == CellKind::Empty && c.style == 0)
            return; // the same as an absent cell
        place(std::move(c));
    }

    // Holds the cell at (m_row, m_col). Cells come in row and column order in every file written
    // by a spreadsheet program; anything else is held as it comes and put in order by finish().
    void place(Cell &&c)
    {
        if (++m_stored > m_budget)
            tooMany();
        auto &rows = m_sheet.rows;
        auto &numbers = m_sheet.rowNumbers;
        auto &columns = m_sheet.cellColumns;
        if (numbers.empty() || std::uint32_t(m_row) != numbers.back()) {
            if (!numbers.empty() && std::uint32_t(m_row) < numbers.back())
                m_rowsUnordered = true;
            // A row is most often as long as the one before it.
            const std::size_t expected = rows.empty() ? 0 : rows.back().size();
            rows.emplace_back().reserve(expected);
            numbers.push_back(std::uint32_t(m_row));
            columns.emplace_back();
        }
        std::vector<Cell> &cells = rows.back();
        std::vector<std::uint32_t> &cols = columns.back();
        // The column index of a row starts at its first cell out of line.
        if (cols.empty() && std::size_t(m_col) != cells.size()) {
            cols.reserve(cells.capacity());
            for (std::uint32_t j = 0; j < cells.size(); ++j)
                cols.push_back(j);
        }
        if (!cols.empty() || std::size_t(m_col) != cells.size())
            cols.push_back(std::uint32_t(m_col));
        if (c.kind != CellKind::Empty) {
            m_lastValueRow = std::max(m_lastValueRow, m_row);
            m_lastValueCol = std::max(m_lastValueCol, m_col);
            if ((std::int64_t(m_lastValueRow) + 1) * (std::int64_t(m_lastValueCol) + 1) > m_budget)
                tooMany();
        }
        cells.push_back(std::move(c));
    }

    // Rows that came back to an earlier row number: sorted by number (stably, so cells keep the
    // order they came in) and the parts of one row joined.
    void orderRows()
    {
        auto &rows = m_sheet.rows;
        auto &numbers = m_sheet.rowNumbers;
        auto &columns = m_sheet.cellColumns;
        std::vector<std::size_t> order(rows.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&numbers](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
        std::vector<std::vector<Cell>> sortedRows;
        std::vector<std::uint32_t> sortedNumbers;
        std::vector<std::vector<std::uint32_t>> sortedColumns;
        for (const std::size_t i : order) {
            std::vector<std::uint32_t> cols = std::move(columns[i]);
            if (cols.empty())
                for (std::uint32_t j = 0; j < rows[i].size(); ++j)
                    cols.push_back(j);
            if (!sortedNumbers.empty() && sortedNumbers.back() == numbers[i]) {
                std::vector<Cell> &into = sortedRows.back();
                for (Cell &cell : rows[i])
                    into.push_back(std::move(cell));
                sortedColumns.back().insert(sortedColumns.back().end(), cols.begin(), cols.end());
            } else {
                sortedRows.push_back(std::move(rows[i]));
                sortedNumbers.push_back(numbers[i]);
                sortedColumns.push_back(std::move(cols));
            }
            rows[i] = {};
        }
        rows = std::move(sortedRows);
        numbers = std::move(sortedNumbers);
        columns = std::move(sortedColumns);
    }

    // A row's cells by ascending column, the last to come of one column kept.
    static void orderCells(std::vector<Cell> &cells, std::vector<std::uint32_t> &cols)
    {
        if (std::adjacent_find(cols.begin(), cols.end(), std::greater_equal<>()) == cols.end())
            return;
        std::vector<std::size_t> order(cells.size());
        for (std::size_t j = 0; j < order.size(); ++j)
            order[j] = j;
        std::stable_sort(order.begin(), order.end(), [&cols](std::size_t a, std::size_t b) { return cols[a] < cols[b]; });
        std::vector<Cell> sortedCells;
        std::vector<std::uint32_t> sortedCols;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k + 1 < order.size() && cols[order[k + 1]] == cols[order[k]])
                continue; // a later cell of the same column follows
            sortedCells.push_back(std::move(cells[order[k]]));
            sortedCols.push_back(cols[order[k]]);
        }
        cells = std::move(sortedCells);
        cols = std::move(sortedCols);
    }

    Sheet &m_sheet;
    const std::vector<QString> &m_strings;
    const std::vector<NumberFormatKind> &m_styleKinds;
    bool m_date1904;
    std::int64_t &m_budget;
    std::int64_t m_maxCells;
    std::int64_t m_stored = 0; // cells held, values or styled blanks
    bool m_rowsUnordered = false;

    bool m_inData = false;
    bool m_later = false;       // a stretch after the first
    bool m_fresh = true;        // no row or cell met yet
    bool m_needsBefore = false; // see needsWhatCameBefore
    bool m_inCell = false;
    bool m_inV = false;
    bool m_inIs = false;
    bool m_inT = false;
    bool m_hasV = false;
    int m_phonetic = 0;
    int m_row = -1;
    int m_col = 0;
    int m_nextCol = 0;
    int m_lastValueRow = -1;
    int m_lastValueCol = -1;
    std::uint32_t m_style = 0;
    CellType m_type = CellType::Number;
    std::string m_buf;
};

// The fewest bytes of sheet XML that hold one cell with a value: <c><v>1</v></c>.
constexpr std::int64_t kMinValueCellBytes = 15;

// Counts the value elements of a sheet part (a <v> with something in it, an <is>) as its bytes
// inflate, without building a cell, and stops once the count passes `stopPast`. Every cell they
// stand for would be held, so the count is at most the cells the sheet holds: a value element
// outside a cell, which no program writes, counts too.
std::int64_t countValueCells(Archive &zip, const std::string &part, std::int64_t stopPast)
{
    std::int64_t count = 0;
    std::string window;
    zip.read(
        part,
        [&](const char *data, size_t n) {
            window.append(data, n);
            const char *begin = window.data();
            const char *end = begin + window.size();
            const char *p = begin;
            const char *unexamined = end;
            while ((p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p))))) {
                if (end - p < 4) {
                    unexamined = p;
                    break;
                }
                if (p[1] == 'v' && p[2] == '>') {
                    const char next = p[3];
                    count += next != '<' && next != ' ' && next != '\t' && next != '\r' && next != '\n' ? 1 : 0;
                } else if (p[1] == 'i' && p[2] == 's' && p[3] == '>') {
                    ++count;
                }
                ++p;
            }
            window.erase(0, std::size_t(unexamined - begin));
            return count <= stopPast;
        },
        true);
    return count;
}

// A stretch of sheet data read on a worker: its cells, and whether they are what a read of the
// whole part would hold there.
struct Stretch {
    Stretch(const SheetHandler &like, const QString &name, std::int64_t cellBudget, bool later)
        : budget(cellBudget), handler(like, sheet, budget, later)
    {
        sheet.name = name;
    }
    Sheet sheet;
    std::int64_t budget;
    SheetHandler handler;
    bool read = false;
};

// Reads a sheet part with the markup scanner into `main`. The inflated bytes are cut after a row's
// end tag into stretches of about `stretchBytes`, which workers scan side by side while the part
// inflates; their cells are joined in order, and what follows the sheet data is read last. A part
// too small to cut is scanned whole. False when the scanner gave up or the stretches cannot be
// joined as one read would have met them: the caller then reads the part with expat.
bool scanSheetPart(Archive &zip, const std::string &part, Sheet &sheet, SheetHandler &main, std::size_t stretchBytes,
                   bool &found)
{
    using Result = MarkupScanner::Result;
    std::string pending; // inflated and not yet handed on
    std::size_t headTriedAt = 0;
    bool headRead = false;
    MarkupScanner head = MarkupScanner::document(&main);
    std::optional<MarkupScanner> rows; // the namespaces in force in the sheet data
    std::string rowEnd;
    std::atomic<bool> abandoned{false};
    std::vector<QFuture<std::shared_ptr<Stretch>>> stretches;
    // Stretches refer to what lives here: every one ends before this function does.
    struct Join {
        std::vector<QFuture<std::shared_ptr<Stretch>>> &futures;
        ~Join()
        {
            for (auto &f : futures)
                f.waitForFinished();
        }
    } join{stretches};
    // Enough stretches ahead to keep every worker busy while the part inflates on this thread.
    const std::size_t ahead = std::size_t(std::max(2, QThread::idealThreadCount() + 2));
    const auto scanStretch = [&](std::string bytes, bool later) {
        auto stretch = std::make_shared<Stretch>(main, sheet.name, main.budget(), later);
        if (abandoned.load(std::memory_order_relaxed))
            return stretch;
        try {
            // The cells take about as much memory as the XML they come from.
            const HeapReserve reserve(bytes.size());
            MarkupScanner scanner = MarkupScanner::fragment(*rows, &stretch->handler);
            scanner.refuseSheetData();
            const char *p = bytes.data();
            stretch->read = scanner.scan(p, p + bytes.size(), true) == Result::done
                && !stretch->handler.needsWhatCameBefore();
        } catch (const std::exception &) {
            stretch->read = false;
        }
        if (!stretch->read)
            abandoned.store(true, std::memory_order_relaxed);
        return stretch;
    };
    // Finished stretches join the sheet in order as the part inflates, so that only the few not yet
    // joined hold their rows apart. False when one cannot join.
    std::size_t joined = 0;
    const auto joinFinished = [&](bool all) {
        for (; joined < stretches.size() && (all || stretches[joined].isFinished()); ++joined) {
            stretches[joined].waitForFinished(); // runs a stretch no worker has taken yet here
            const std::shared_ptr<Stretch> stretch = stretches[joined].result();
            if (!stretch->read || !main.absorb(std::move(stretch->handler)))
                return false;
        }
        return true;
    };
    const auto handOn = [&](std::string bytes) {
        // Stretches read ahead of the oldest one still scanning only wait, holding their bytes.
        if (stretches.size() >= ahead)
            stretches[stretches.size() - ahead].waitForFinished();
        const bool later = !stretches.empty();
        stretches.push_back(QtConcurrent::run(scanStretch, std::move(bytes), later));
        return joinFinished(false);
    };
    const auto findHead = [&]() {
        // The first look only finds where the sheet data starts; the handler then reads up to there.
        MarkupScanner probe = MarkupScanner::document(nullptr);
        const char *p = pending.data();
        const Result r = probe.scan(p, pending.data() + pending.size(), false, true);
        if (r == Result::needMore)
            return true;
        const char *q = pending.data();
        if (r != Result::stopped || head.scan(q, p, false, true) != Result::stopped || q != p || !main.atRest())
            return false;
        head.detach();
        rows = MarkupScanner::fragment(head, nullptr);
        rowEnd = "</" + head.sheetDataPrefix() + "row>";
        pending.erase(0, std::size_t(p - pending.data()));
        headRead = true;
        return true;
    };
    found = zip.read(part, [&](const char *data, size_t n) {
        if (abandoned.load(std::memory_order_relaxed))
            return false;
        pending.append(data, n);
        if (!headRead) {
            if (pending.size() < stretchBytes || pending.size() < 2 * headTriedAt)
                return true;
            headTriedAt = pending.size();
            if (!findHead()) {
                abandoned = true;
                return false;
            }
            if (!headRead)
                return true;
        }
        while (pending.size() >= stretchBytes) {
            // The first row end that ends at stretchBytes or past it.
            const std::size_t at = pending.find(rowEnd, std::max(stretchBytes, rowEnd.size()) - rowEnd.size());
            if (at == std::string::npos)
                break;
            const std::size_t cut = at + rowEnd.size();
            std::string bytes = std::move(pending);
            pending.reserve(stretchBytes + (std::size_t(1) << 17));
            pending.assign(bytes, cut);
            bytes.resize(cut);
            if (!handOn(std::move(bytes))) {
                abandoned = true;
                return false;
            }
        }
        return true;
    });
    if (!found || abandoned)
        return false;
    if (!headRead) {
        const char *p = pending.data();
        return head.scan(p, pending.data() + pending.size(), true) == Result::done;
    }
    const std::size_t dataEnd = pending.find("</" + head.sheetDataPrefix() + "sheetData");
    if (dataEnd == std::string::npos)
        return false;
    std::string rest = pending.substr(dataEnd);
    pending.resize(dataEnd);
    if (!handOn(std::move(pending)) || !joinFinished(true))
        return false;
    const char *p = rest.data();
    return head.scan(p, rest.data() + rest.size(), true) == Result::done;
}

} // namespace

bool readSheetPart(Archive &zip, const std::string &part, Sheet &sheet, const std::vector<QString> &strings,
                   const std::vector<NumberFormatKind> &styleKinds, bool date1904, std::int64_t &cellBudget,
                   std::int64_t maxCells, const SheetReading &how)
{
    // A part large enough to hold more cells than are left to take is counted first, so that a
    // sheet of too many cells is refused before its cells take memory and time.
    const std::int64_t declared = zip.declaredSize(part);
    if ((declared < 0 || declared / kMinValueCellBytes > cellBudget)
        && countValueCells(zip, part, cellBudget) > cellBudget)
        tooManyCells(maxCells);
    if (how.scanner) {
        const std::int64_t inflatedBefore = zip.inflatedTotal();
        SheetHandler h(sheet, strings, styleKinds, date1904, cellBudget, maxCells);
        bool found = true;
        bool read = false;
        try {
            read = scanSheetPart(zip, part, sheet, h, how.stretchBytes, found);
        } catch (const ImportError &) {
            read = false; // what a plain read meets first is what it reports
        }
        if (!found)
            return false;
        if (read) {
            h.finish();
            return true;
        }
        const QString name = sheet.name;
        sheet = Sheet();
        sheet.name = name;
        zip.rewindInflatedTotal(inflatedBefore);
    }
    // The cells are many small allocations that together take about as much memory as the sheet's
    // XML; mapping that memory in ahead saves trapping into the kernel for each fresh page.
    const HeapReserve reserve(std::size_t(std::min<std::int64_t>(zip.plausibleSize(part), kMaxHeapReserve)));
    SheetHandler h(sheet, strings, styleKinds, date1904, cellBudget, maxCells);
    if (!parsePart(zip, part, h))
        return false;
    h.finish();
    return true;
}

} // namespace qv::xlsx_reader_internal
