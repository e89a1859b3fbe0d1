#pragma once

#include <QAbstractButton>

namespace qv {

// A compact rounded label: an assist chip, or a filter chip (checkable, with a check mark when
// selected), optionally with a remove button at its end.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    explicit Chip(const QString &text, QWidget *parent = nullptr);

    // A remove mark at the end; clicking it emits removeRequested.
    void setRemovable(bool removable);
    bool isRemovable() const { return m_removable; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect removeArea() const;

    bool m_removable = false;
    bool m_hover = false;
};

} // namespace qv
