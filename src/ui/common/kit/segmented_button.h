#pragma once

#include <QStringList>
#include <QWidget>

namespace qv {

// A row of connected segments of which exactly one is selected (a compact choice between a few
// options, such as an appearance or a layout).
class SegmentedButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList segments READ segments)
public:
    explicit SegmentedButton(const QStringList &segments, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // Shows no segment as selected (currentIndex -1), for a record none of the segments describes;
    // the user cannot empty the selection, only choose a segment.
    void clearSelection();
    QStringList segments() const { return m_segments; }
    // Draws the segment as one glyph of the icon font in place of its label (the label stays its
    // accessible name).
    void setSegmentIcon(int index, char16_t glyph);
    // The selected segment shows a check mark before its label (the default).
    void setShowCheckMark(bool show);
    // A lower row with narrower segments.
    void setCompact(bool compact);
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
    QList<char16_t> m_icons; // 0: the label
    bool m_checkMark = true;
    bool m_compact = false;
};

} // namespace qv
