#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace qv {

// Draws a tiny table from a pattern text such as "bb:gg:oo" or "bb:gg:oo|v2": rows separated by
// ":", each a run of colour letters drawn alternately as a dot (the row's key) and a bar (its
// values); an optional variant after "|" splits every bar into two cells ("v2") or into blue,
// green and orange thirds ("v3").
class CellPatternPainter {
public:
    struct Shape {
        enum Kind { Circle, Rect } kind;
        QRectF rect; // a circle's bounding square
        QColor color;
        friend bool operator==(const Shape &, const Shape &) = default;
    };

    explicit CellPatternPainter(QString pattern) : m_pattern(std::move(pattern)) { }

    const QString &pattern() const { return m_pattern; }
    // Absent until the pattern is painted (or laid out with shapes()).
    const std::optional<QString> &variant() const { return m_variant; }

    // The shapes of the picture in a box of the given size, in drawing order. A letter outside
    // the colour table ends the picture there. Shapes may extend past the box; nothing clips.
    std::vector<Shape> shapes(QSizeF size);
    void paint(QPainter &painter, QSizeF size);
    // A new painter object never asks for a repaint by itself.
    bool shouldRepaint(const CellPatternPainter &) const { return false; }

    // The colour of a letter: b, g, o, c, h, p, n; none for any other text.
    static std::optional<QColor> colorOf(QStringView letter);

private:
    QString m_pattern;
    std::optional<QString> m_variant;
};

} // namespace qv
