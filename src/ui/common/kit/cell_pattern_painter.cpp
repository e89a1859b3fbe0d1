/*
 * Parses a pattern text into coloured circles and bars and paints them. shapes does the parsing
 * and layout and also records the variant, which is why it is not const; paint only draws its
 * result in order. Dot and bar sizes follow the width, while row spacing also depends on the
 * height.
 */
#include "ui/common/kit/cell_pattern_painter.h"

#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace qv {

std::optional<QColor> CellPatternPainter::colorOf(QStringView letter)
{
    static const QHash<QString, QColor> table = [] {
        QColor grey = QColor::fromRgba(0xFF757575);
        grey.setAlphaF(0.8f);
        return QHash<QString, QColor>{
            {QStringLiteral("b"), QColor::fromRgba(0xFF2196F3)},
            {QStringLiteral("g"), QColor::fromRgba(0xFF4CAF50)},
            {QStringLiteral("o"), QColor::fromRgba(0xFFFF9800)},
            {QStringLiteral("c"), QColor::fromRgba(0xFF009688)},
            {QStringLiteral("h"), QColor::fromRgba(0xFFE91E63)},
            {QStringLiteral("p"), QColor::fromRgba(0xFFFF5722)},
            {QStringLiteral("n"), grey},
        };
    }();
    const auto it = table.constFind(letter.toString());
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

std::vector<CellPatternPainter::Shape> CellPatternPainter::shapes(QSizeF size)
{
    std::vector<Shape> out;
    // Splitting yields at least one part, so parts[0] exists even for an empty pattern. The
    // variant is taken only when there is exactly one "|".
    const QStringList parts = m_pattern.split(QLatin1Char('|'));
    if (parts.size() == 2)
        m_variant = parts[1];
    const QStringList rows = parts[0].split(QLatin1Char(':'));
    const double width = size.width();
    const double height = size.height();
    // For width 276, r is 23, w is 204 and step is 148: the dot spans 0 to 46 and a plain bar 69
    // to 273, a gap of r between them.
    const double r = width / 12.0;         // dot radius and half the bar thickness
    const double w = width * 17.0 / 23.0;  // bar length
    const double step = 2.0 * r + w / 2.0; // from one letter's centre to the next
    // Spaced for three rows: with height 146 and r 23 the centres are 23, 73 and 123. A fourth row
    // would fall below the box.
    const double rowStep = (height - 2.0 * r) / 2.0;
    const QString variant = m_variant.value_or(QString());
    const QColor blue = *colorOf(u"b"), green = *colorOf(u"g"), orange = *colorOf(u"o");

    double y = r;
    for (const QString &row : rows) {
        double x = r;
        int position = 0;
        // Walks by grapheme, so a letter with a combining mark counts as one unknown letter and
        // ends the picture.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, row);
        qsizetype start = 0;
        while (start < row.size()) {
            const qsizetype end = graphemes.toNextBoundary();
            const QStringView letter = QStringView(row).mid(start, end - start);
            start = end;
            const std::optional<QColor> color = colorOf(letter);
            if (!color)
                return out;
            const double top = y - r, bottom = y + r;
            auto bar = [&](double from, double to, const QColor &c) {
                out.push_back({Shape::Rect, QRectF(QPointF(from, top), QPointF(to, bottom)), c});
            };
            // The position restarts with each row, so every row opens with a dot.
            if (position % 2 == 0) {
                out.push_back({Shape::Circle, QRectF(x - r, y - r, 2 * r, 2 * r), *color});
            } else if (variant == QLatin1String("v2")) {
                // Two cells of w / 2 with a gap of w / 6, ending w / 6 beyond a plain bar's end.
                bar(x - w / 2.0, x, *color);
                bar(x + w / 6.0, x + 2.0 * w / 3.0, *color);
            } else if (variant == QLatin1String("v3")) {
                // The letter's own colour is not used here, but it must still be a known letter to
                // get this far.
                bar(x - w / 2.0, x - w / 6.0, blue);
                bar(x - w / 6.0, x + w / 6.0, green);
                bar(x + w / 6.0, x + w / 2.0, orange);
            } else {
                bar(x - w / 2.0, x + w / 2.0, *color);
            }
            ++position;
            x += step;
        }
        y += rowStep;
    }
    return out;
}

void CellPatternPainter::paint(QPainter &painter, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Shape &s : shapes(size)) {
        painter.setBrush(s.color);
        if (s.kind == Shape::Circle)
            painter.drawEllipse(s.rect);
        else
            painter.drawRect(s.rect);
    }
    painter.restore();
}

} // namespace qv
