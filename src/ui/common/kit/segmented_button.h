#pragma once

#include <QStringList>
#include <QWidget>

namespace qv {

// A row of connected segments of which exactly one is selected (a compact choice between a few
// options, such as an appearance or a layout).
class SegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedButton(const QStringList &segments, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QStringList segments() const { return m_segments; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int segmentAt(QPoint pos) const;
    QRectF segmentRect(int index) const;
    int segmentWidth() const;

    QStringList m_segments;
    int m_current = 0;
    int m_hover = -1;
};

} // namespace qv
