#pragma once

// Private to the XLSX reader: the element callbacks of a worksheet part. The handler reads rows and
// cells, checks every value and keeps the count of cells against the budget; where the cells go is
// its sink's business: a workbook model's rows of Cell objects (ModelSink) or an import's compact
// arrays (CellsSink), which both get the very cells in the very order.

#include "tables/xlsx/xlsx_reader_internal.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xlsx_reader_internal {

constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// "B12" of zero-based row and column.
QString cellRef(int row, int col);
// Parses "B12" (or "B" when rows are absent) into zero-based column and row; row is -1 when the
// reference has none.
bool parseCellRef(const char *ref, int &col, int &row);
// Days from the workbook's epoch to an ISO 8601 date or date-time text; nullopt when unreadable.
std::optional<double> isoToSerial(const std::string &text, bool date1904);
// Whether a serial of this number format kind is shown as a date the date engine can hold.
bool serialInRange(double serial, bool date1904);
[[noreturn]] void tooManyCells(std::int64_t maxCells);

// A cell as the sheet reader decoded it, before a sink holds it.
struct ParsedCell {
    enum class Text : std::uint8_t {
        none,
        shared,  // shared string `shared`
        written, // `bytes`, with the _xHHHH_ escapes of spreadsheet text (inline and formula strings)
        error,   // `bytes`, white space around it dropped
    };
    CellKind kind = CellKind::Empty;
    bool integral = false;
    std::uint32_t style = 0;
    double number = 0; // Number and DateSerial: the value; Boolean: 1 or 0
    Text text = Text::none;
    std::size_t shared = 0;
    std::string_view bytes;
};

// What does not change over the sheets of one workbook.
struct SheetFacts {
    // The kind of each style's number format.
    const std::vector<NumberFormatKind> &styleKinds;
    // The style of each cell format (the index a cell's "s" gives); empty where they are the same.
    const std::vector<std::uint16_t> &formatStyles;
    bool date1904 = false;
    std::int64_t maxCells = 0;
};

template <class Sink>
class SheetHandler : public XmlHandler {
public:
    SheetHandler(Sink sink, const QString &sheetName, const SheetFacts &facts, std::int64_t &cellBudget)
        : m_sink(std::move(sink)), m_name(sheetName), m_facts(facts), m_budget(cellBudget)
    { }

    // A handler for a stretch of `like`'s sheet data that starts at a row boundary, holding its
    // cells in `sink`. `later`: the stretch does not start the sheet data, so what the state before
    // it decides (the number of a row without one, the place of a cell outside any row) is not known.
    SheetHandler(const SheetHandler &like, Sink sink, std::int64_t &cellBudget, bool later)
        : m_sink(std::move(sink)), m_name(like.m_name), m_facts(like.m_facts), m_budget(cellBudget), m_inData(true),
          m_later(later)
    { }

    // As a handler is before its first row: in the sheet data, with no cell held.
    bool atRest() const
    {
        return m_inData && !m_inCell && !m_inV && !m_inIs && !m_inT && m_phonetic == 0 && m_row == -1
            && m_nextCol == 0 && m_stored == 0 && m_sink.empty();
    }

    std::int64_t budget() const { return m_budget; }
    Sink &sink() { return m_sink; }

    // Whether a stretch met something the state before it decides.
    bool needsWhatCameBefore() const { return m_needsBefore; }

    // Takes the cells of the stretch that follows what this handler has read, as if it had read it
    // too; false when that is not known to give the same (the stretch goes on with the last row
    // held, or the cells pass the budget, whose message a plain read gives).
    bool absorb(SheetHandler &&next)
    {
        if (!m_sink.absorb(std::move(next.m_sink)))
            return false;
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

    void start(const QName &n, const char **a) override
    {
        if (!isMain(n))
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

    void end(const QName &n) override
    {
        if (!isMain(n))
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
    // one) and trims the sheet to the rows and columns that hold values.
    void finish()
    {
        if (m_lastValueRow < 0) {
            m_sink.clear();
            return;
        }
        const std::int64_t positions = (std::int64_t(m_lastValueRow) + 1) * (std::int64_t(m_lastValueCol) + 1);
        if (positions > m_budget)
            tooMany();
        m_budget -= positions;
        m_sink.finish(m_lastValueRow, m_lastValueCol);
    }

private:
    enum class CellType { Number, SharedString, FormulaString, InlineString, Boolean, Error, Date };

    [[noreturn]] void tooMany() { tooManyCells(m_facts.maxCells); }

    void startRow(const char **a)
    {
        const char *r = attr(a, "r");
        m_needsBefore = m_needsBefore || (m_later && m_fresh && !r);
        m_fresh = false;
        long long idx;
        if (r) {
            if (!parseInt(r, idx) || idx < 1 || idx > MaxRows) {
                fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: sheet \"%1\" has a row numbered %2.")
                                     .arg(m_name, QString::fromUtf8(r))));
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
        // The reference, style and type, each the first of its name, in one pass.
        const char *r = nullptr;
        const char *styleText = nullptr;
        const char *t = nullptr;
        for (int i = 0; a[i]; i += 2) {
            const char *n = a[i];
            if (n[0] == 0 || n[1] != 0)
                continue;
            const char **slot = n[0] == 'r' ? &r : n[0] == 's' ? &styleText : n[0] == 't' ? &t : nullptr;
            if (slot && !*slot)
                *slot = a[i + 1];
        }
        if (r) {
            int col, row;
            if (!parseCellRef(r, col, row)) {
                fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: sheet \"%1\" has a cell at \"%2\".")
                                     .arg(m_name, QString::fromUtf8(r))));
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
                        .arg(m_name)
                        .arg(MaxColumns)));
                m_inCell = false;
                return;
            }
        }
        m_nextCol = m_col + 1;
        m_style = 0;
        if (styleText) {
            long long v;
            if (m_facts.formatStyles.empty()) {
                if (parseInt(styleText, v) && v >= 0 && size_t(v) < m_facts.styleKinds.size())
                    m_style = std::uint32_t(v);
            } else if (parseInt(styleText, v) && v >= 0 && size_t(v) < m_facts.formatStyles.size()) {
                m_style = m_facts.formatStyles[std::size_t(v)];
            }
        }
        m_type = CellType::Number;
        if (t) {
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
                             .arg(cellRef(m_row, m_col), m_name, QLatin1String(what),
                                  QString::fromUtf8(m_buf.data(), qsizetype(std::min<size_t>(m_buf.size(), 40))))));
    }

    void endCell()
    {
        ParsedCell c;
        c.style = m_style;
        // An empty <v> is a formula whose value was never computed: no cached value.
        if (m_hasV && m_type != CellType::InlineString
            && std::all_of(m_buf.begin(), m_buf.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }))
            m_hasV = false;
        if (m_hasV) {
            switch (m_type) {
            case CellType::Number: {
                double v;
                bool integral;
                if (!parseDouble(m_buf, v, integral))
                    return badValue("the number");
                const bool date = m_style < m_facts.styleKinds.size()
                    && m_facts.styleKinds[m_style] != NumberFormatKind::Number;
                // A date past the last one the date engine holds would wrap or be invented later on.
                if (date && !serialInRange(v, m_facts.date1904))
                    return badValue("the date serial");
                c.kind = date ? CellKind::DateSerial : CellKind::Number;
                c.number = v;
                c.integral = integral;
                break;
            }
            case CellType::SharedString: {
                long long idx;
                if (!parseInt(m_buf, idx) || idx < 0 || size_t(idx) >= m_sink.sharedCount()) {
                    fail(ImportError(QStringLiteral("The XLSX workbook is corrupt: cell %1 of sheet \"%2\" refers to "
                                                    "shared string %3, but the workbook has %4.")
                                         .arg(cellRef(m_row, m_col), m_name, QString::fromUtf8(m_buf.c_str()))
                                         .arg(m_sink.sharedCount())));
                    return;
                }
                c.kind = CellKind::Text;
                c.text = ParsedCell::Text::shared;
                c.shared = size_t(idx);
                break;
            }
            case CellType::FormulaString:
            case CellType::InlineString:
                c.kind = CellKind::Text;
                c.text = ParsedCell::Text::written;
                c.bytes = m_buf;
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
                c.text = ParsedCell::Text::error;
                c.bytes = m_buf;
                break;
            case CellType::Date: {
                const auto serial = isoToSerial(m_buf, m_facts.date1904);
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
        place(c);
    }

    // Holds the cell at (m_row, m_col). Cells come in row and column order in every file written
    // by a spreadsheet program; anything else is held as it comes and put in order by finish().
    void place(const ParsedCell &c)
    {
        if (++m_stored > m_budget)
            tooMany();
        m_sink.place(m_row, m_col, c);
        if (c.kind != CellKind::Empty) {
            m_lastValueRow = std::max(m_lastValueRow, m_row);
            m_lastValueCol = std::max(m_lastValueCol, m_col);
            if ((std::int64_t(m_lastValueRow) + 1) * (std::int64_t(m_lastValueCol) + 1) > m_budget)
                tooMany();
        }
    }

    Sink m_sink;
    QString m_name;
    const SheetFacts &m_facts;
    std::int64_t &m_budget;
    std::int64_t m_stored = 0; // cells held, values or styled blanks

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

} // namespace qv::xlsx_reader_internal
