#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace qv {

// What a workbook cell holds. A number whose style shows a date or a time is a DateSerial: days
// since the workbook's epoch, the fraction being the time of day.
enum class CellKind : std::uint8_t { Empty, Number, Text, Boolean, DateSerial, Error };

// One entry of a workbook's style table. Only the number format matters to import and export.
struct CellStyle {
    QString numberFormat = QStringLiteral("General");
};

struct Cell {
    CellKind kind = CellKind::Empty;
    // A Number that the file wrote as a whole decimal (no point, no exponent).
    bool integral = false;
    // Index into Workbook::styles; 0 is the default style ("General").
    std::uint32_t style = 0;
    // Number and DateSerial: the value; Boolean: 1 or 0.
    double number = 0;
    // Text: the text; Error: the error's text such as "#DIV/0!".
    QString text;

    bool hasValue() const { return kind != CellKind::Empty; }

    static Cell makeNumber(double v, std::uint32_t style = 0);
    static Cell makeText(QString t, std::uint32_t style = 0);
    static Cell makeBoolean(bool b, std::uint32_t style = 0);
    static Cell makeDateSerial(double serial, std::uint32_t style);
};

// A worksheet: its cells by row, in sheet order, each row as far as its last cell. A writer holds
// every row: rows[i] is row i and rows[i][j] its column j. A sheet read from a file holds only the
// cells the file has, so that its memory follows them and not the positions they claim: then
// rowNumbers[i] is the row of rows[i] (a row not held has no cells) and, for a row whose cells do
// not stand side by side from column 0, cellColumns[i][j] is the column of rows[i][j]; both ascend.
// A cell past the end of its row, in a row not held or in a gap is absent. Read a sheet through
// rowCount(), width() and find() or at().
struct Sheet {
    QString name;
    std::vector<std::vector<Cell>> rows;
    // Empty when rows[i] is row i.
    std::vector<std::uint32_t> rowNumbers;
    // Empty when the cells of every row stand side by side from column 0; otherwise one entry per
    // entry of `rows`, itself empty for such a row.
    std::vector<std::vector<std::uint32_t>> cellColumns;
    // Per-column style for writers that format whole columns; empty when unused.
    std::vector<std::uint32_t> columnStyles;

    // One past the last row held.
    qsizetype rowCount() const;
    // One past the last column any row holds.
    qsizetype width() const;
    // The cell at a position; null when absent.
    const Cell *find(qsizetype row, qsizetype column) const;
    // The cell at a position; an Empty cell in the default style when absent.
    const Cell &at(qsizetype row, qsizetype column) const;
    // The row and the column of the held cell rows[i][j].
    qsizetype rowNumberOf(std::size_t i) const { return rowNumbers.empty() ? qsizetype(i) : qsizetype(rowNumbers[i]); }
    qsizetype columnOf(std::size_t i, std::size_t j) const
    {
        return cellColumns.empty() || cellColumns[i].empty() ? qsizetype(j) : qsizetype(cellColumns[i][j]);
    }
};

// A workbook as the reader fills it and the export writer builds it: ordered sheets sharing one
// style table.
class Workbook {
public:
    Workbook();

    std::vector<Sheet> sheets;
    std::vector<CellStyle> styles;
    // Serials count from 1904-01-01 instead of 1899-12-30.
    bool date1904 = false;

    // The first sheet of exactly this name, or null.
    const Sheet *sheet(const QString &name) const;
    Sheet *sheet(const QString &name);
    QStringList sheetNames() const;

    // The style showing this number format, added when no style has it yet.
    std::uint32_t styleFor(const QString &numberFormat);
    // The number format of a cell's style; "General" for an index out of range.
    const QString &numberFormatOf(const Cell &cell) const;
};

} // namespace qv
