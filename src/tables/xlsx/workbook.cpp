/*
 * Builds cells and looks them up in sheets whose rows and columns may have gaps. Lookups go
 * through find(), which turns a sheet position into a vector index, directly when no number lists
 * are held and through indexIn() otherwise; at() wraps it for callers who want a cell in every
 * case. Cells carry only an index into the workbook's style table, which styleFor() extends and
 * numberFormatOf() reads.
 */
#include "tables/xlsx/workbook.h"

#include <QStringList>

#include <algorithm>

namespace qv {

Cell Cell::makeNumber(double v, std::uint32_t style)
{
    Cell c;
    c.kind = CellKind::Number;
    c.number = v;
    c.style = style;
    return c;
}

Cell Cell::makeText(QString t, std::uint32_t style)
{
    Cell c;
    c.kind = CellKind::Text;
    c.text = std::move(t);
    c.style = style;
    return c;
}

Cell Cell::makeBoolean(bool b, std::uint32_t style)
{
    Cell c;
    c.kind = CellKind::Boolean;
    c.number = b ? 1 : 0;
    c.style = style;
    return c;
}

Cell Cell::makeDateSerial(double serial, std::uint32_t style)
{
    Cell c;
    c.kind = CellKind::DateSerial;
    c.number = serial;
    c.style = style;
    return c;
}

namespace {

constexpr std::size_t kNotHeld = std::size_t(-1);

// The entry of `value` in an ascending list, or kNotHeld. Lists that hold every value from 0 on are
// met at the value's own index first.
std::size_t indexIn(const std::vector<std::uint32_t> &ascending, qsizetype value)
{
    // The value must lie between 0 and UINT32_MAX, or the casts here would change it. In the list
    // 0, 1, 5 the value 1 is met at once, while 5 is past the end as an index and is found at
    // index 2 by the search below.
    if (std::size_t(value) < ascending.size() && ascending[std::size_t(value)] == std::uint32_t(value))
        return std::size_t(value);
    const auto it = std::lower_bound(ascending.begin(), ascending.end(), std::uint32_t(value));
    return it != ascending.end() && *it == std::uint32_t(value) ? std::size_t(it - ascending.begin())
                                                                : kNotHeld;
}

} // namespace

qsizetype Sheet::rowCount() const
{
    if (rows.empty())
        return 0;
    // Row numbers ascend, so the last held row has the highest: rows 2 and 9 give 10.
    return rowNumberOf(rows.size() - 1) + 1;
}

qsizetype Sheet::width() const
{
    // A row's last cell has its highest column, but any row may be the widest, so all are visited.
    qsizetype width = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].empty())
            width = std::max(width, columnOf(i, rows[i].size() - 1) + 1);
    return width;
}

const Cell *Sheet::find(qsizetype row, qsizetype column) const
{
    // Without the upper bounds, row 4294967296 would be cut to 0 in indexIn() and match row 0.
    if (row < 0 || column < 0 || row > qsizetype(UINT32_MAX) || column > qsizetype(UINT32_MAX))
        return nullptr;
    std::size_t i = std::size_t(row);
    if (rowNumbers.empty()) {
        if (i >= rows.size())
            return nullptr;
    } else if ((i = indexIn(rowNumbers, row)) == kNotHeld) {
        return nullptr;
    }
    const std::vector<Cell> &cells = rows[i];
    // A row without a column list has its cells at their own indexes, even when other rows have
    // lists.
    if (cellColumns.empty() || cellColumns[i].empty())
        return std::size_t(column) < cells.size() ? &cells[std::size_t(column)] : nullptr;
    const std::size_t j = indexIn(cellColumns[i], column);
    return j == kNotHeld ? nullptr : &cells[j];
}

const Cell &Sheet::at(qsizetype row, qsizetype column) const
{
    static const Cell absent;
    const Cell *cell = find(row, column);
    return cell ? *cell : absent;
}

// Style 0 has to exist from the start, as cells refer to it by default.
Workbook::Workbook() : styles(1) { }

const Sheet *Workbook::sheet(const QString &name) const
{
    for (const Sheet &s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

Sheet *Workbook::sheet(const QString &name)
{
    // The workbook is not const here, so the const added to share the lookup may be taken off
    // again.
    return const_cast<Sheet *>(static_cast<const Workbook *>(this)->sheet(name));
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    names.reserve(qsizetype(sheets.size()));
    for (const Sheet &s : sheets)
        names << s.name;
    return names;
}

std::uint32_t Workbook::styleFor(const QString &numberFormat)
{
    // Formats are compared as exact text and the first match wins. On a new workbook "0.00" is
    // added as style 1, and asking again gives 1.
    for (std::uint32_t i = 0; i < styles.size(); ++i)
        if (styles[i].numberFormat == numberFormat)
            return i;
    styles.push_back(CellStyle{numberFormat});
    return std::uint32_t(styles.size() - 1);
}

const QString &Workbook::numberFormatOf(const Cell &cell) const
{
    // Static because the function returns a reference, which must outlive the call.
    static const QString general = QStringLiteral("General");
    return cell.style < styles.size() ? styles[cell.style].numberFormat : general;
}

} // namespace qv
