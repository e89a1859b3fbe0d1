#include "ui/common/kit/cell_pattern_painter.h"
#include "ui/common/kit/cell_pattern_view.h"

#include <QImage>

#include <gtest/gtest.h>

namespace qv {
namespace {

using Shape = CellPatternPainter::Shape;

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

TEST(CellPatternPainter, ThreeRowsFillTheBoxFromTopToBottom)
{
    CellPatternPainter painter(QStringLiteral("bb:gg:oo"));
    const auto shapes = painter.shapes(QSizeF(30, 26));
    EXPECT_FALSE(painter.variant().has_value());
    ASSERT_EQ(shapes.size(), 6u);
    const double lines[] = {2.5, 13, 23.5};
    const QColor colors[] = {QColor(0xFF2196F3), QColor(0xFF4CAF50), QColor(0xFFFF9800)};
    for (int row = 0; row < 3; ++row) {
        const Shape &dot = shapes[size_t(row * 2)];
        const Shape &bar = shapes[size_t(row * 2 + 1)];
        EXPECT_EQ(dot.kind, Shape::Circle);
        EXPECT_DOUBLE_EQ(dot.rect.center().x(), 2.5);
        EXPECT_DOUBLE_EQ(dot.rect.center().y(), lines[row]);
        EXPECT_DOUBLE_EQ(dot.rect.width() / 2, 2.5);
        EXPECT_EQ(bar.kind, Shape::Rect);
        EXPECT_DOUBLE_EQ(bar.rect.left(), 7.5);
        EXPECT_EQ(round2(bar.rect.right()), 29.67);
        EXPECT_DOUBLE_EQ(bar.rect.height(), 5);
        EXPECT_DOUBLE_EQ(bar.rect.center().y(), lines[row]);
        EXPECT_EQ(dot.color, colors[row]);
        EXPECT_EQ(bar.color, colors[row]);
    }
}

TEST(CellPatternPainter, VariantsSplitTheBars)
{
    CellPatternPainter two(QStringLiteral("bb:gg:oo|v2"));
    const auto cells = two.shapes(QSizeF(30, 26));
    EXPECT_EQ(two.variant(), QStringLiteral("v2"));
    ASSERT_EQ(cells.size(), 9u);
    // Two cells per bar; the second runs past the box's right edge and is not clipped.
    EXPECT_DOUBLE_EQ(cells[1].rect.left(), 7.5);
    EXPECT_EQ(round2(cells[1].rect.right()), 18.59);
    EXPECT_EQ(round2(cells[2].rect.left()), 22.28);
    EXPECT_EQ(round2(cells[2].rect.right()), 33.37);

    CellPatternPainter three(QStringLiteral("bb|v3"));
    const auto thirds = three.shapes(QSizeF(30, 26));
    ASSERT_EQ(thirds.size(), 4u);
    EXPECT_EQ(thirds[1].color, QColor(0xFF2196F3));
    EXPECT_EQ(thirds[2].color, QColor(0xFF4CAF50));
    EXPECT_EQ(thirds[3].color, QColor(0xFFFF9800));
    EXPECT_DOUBLE_EQ(thirds[1].rect.right(), thirds[2].rect.left());
    EXPECT_EQ(round2(thirds[3].rect.right()), 29.67);
    EXPECT_DOUBLE_EQ(thirds[0].rect.center().y(), 2.5);
}

TEST(CellPatternPainter, RowsLettersAndErrors)
{
    struct Case {
        QString pattern;
        size_t shapes;
        std::vector<double> lines; // centre lines of the shapes' rows, in order
    };
    const Case cases[] = {
        {QStringLiteral("bb:gg"), 4, {2.5, 2.5, 13, 13}}, // top and middle only
        {QStringLiteral(":gg"), 2, {13, 13}},             // an empty row keeps its place
        {QStringLiteral("bx:gg"), 1, {2.5}},              // unknown letter ends the picture
        {QStringLiteral("nc:hp"), 4, {2.5, 2.5, 13, 13}},
        {QStringLiteral("bb|v9"), 2, {2.5, 2.5}}, // unknown variant: plain bars
    };
    for (const Case &c : cases) {
        CellPatternPainter painter(c.pattern);
        const auto shapes = painter.shapes(QSizeF(30, 26));
        ASSERT_EQ(shapes.size(), c.shapes) << c.pattern.toStdString();
        for (size_t i = 0; i < shapes.size(); ++i)
            EXPECT_DOUBLE_EQ(shapes[i].rect.center().y(), c.lines[i]) << c.pattern.toStdString();
    }
    QColor grey = *CellPatternPainter::colorOf(u"n");
    EXPECT_EQ(grey.rgb(), QColor(0xFF757575).rgb());
    EXPECT_NEAR(grey.alphaF(), 0.8, 0.01);
}

// The shown picture reaches as far as its shapes: the second cell of a "v2" bar ends past the
// 30-pixel box, and the widget gives it that room instead of clipping it.
TEST(CellPatternView, TheWidgetHoldsTheWholePicture)
{
    CellPatternView plain(QStringLiteral("bb:gg:oo"));
    EXPECT_EQ(plain.size(), QSize(30, 26));
    CellPatternView twoCells(QStringLiteral("bb:gg:oo|v2"));
    EXPECT_EQ(twoCells.size(), QSize(34, 26));
    QImage picture(twoCells.size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    twoCells.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    // Inside the top row's second cell, which runs from 22.28 to 33.37.
    EXPECT_EQ(QColor(picture.pixel(32, 2)).rgb(), QColor(0xFF2196F3).rgb());
}

} // namespace
} // namespace qv
