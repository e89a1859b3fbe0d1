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

// A worksheet: rows of cells, every row as wide as the sheet once reading is done (an absent cell
// is an Empty cell in the default style).
struct Sheet {
    QString name;
    std::vector<std::vector<Cell>> rows;
    // Per-column style for writers that format whole columns; empty when unused.
    std::vector<std::uint32_t> columnStyles;

    qsizetype width() const { return rows.empty() ? 0 : qsizetype(rows.front().size()); }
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
