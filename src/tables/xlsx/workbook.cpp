#include "tables/xlsx/workbook.h"

#include <QStringList>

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
    for (std::uint32_t i = 0; i < styles.size(); ++i)
        if (styles[i].numberFormat == numberFormat)
            return i;
    styles.push_back(CellStyle{numberFormat});
    return std::uint32_t(styles.size() - 1);
}

const QString &Workbook::numberFormatOf(const Cell &cell) const
{
    static const QString general = QStringLiteral("General");
    return cell.style < styles.size() ? styles[cell.style].numberFormat : general;
}

} // namespace qv
