#pragma once

#include <QWidget>

class QVBoxLayout;

namespace qv {

// The surface of a modal bottom sheet: rounded top corners, an optional drag handle at the top
// (dragging it down far enough closes the sheet's route) and a body column.
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    explicit BottomSheet(bool dragHandle, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return m_body; }
    bool hasDragHandle() const { return m_handle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect handleArea() const;

    bool m_handle;
    QVBoxLayout *m_body;
    bool m_dragging = false;
    int m_dragStartY = 0;
    int m_dragOffset = 0;
};

} // namespace qv
