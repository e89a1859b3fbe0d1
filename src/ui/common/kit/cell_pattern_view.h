#pragma once

#include "ui/common/kit/cell_pattern_painter.h"

#include <QWidget>

namespace qv {

// One cell pattern drawn in a box (30 x 26 unless told otherwise); the widget is as large as the
// picture, which may reach past the box.
class CellPatternView : public QWidget {
    Q_OBJECT
public:
    explicit CellPatternView(const QString &pattern, QSize box = QSize(30, 26), QWidget *parent = nullptr);
    const CellPatternPainter &painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CellPatternPainter m_painter;
    QSize m_box;
};

} // namespace qv
