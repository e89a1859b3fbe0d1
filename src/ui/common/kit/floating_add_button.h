#pragma once

#include <QAbstractButton>

namespace qv {

// The round floating "+" button of the narrow layout's add menus (56 x 56, on the primary
// container colour, with a soft shadow).
class FloatingAddButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FloatingAddButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover = false;
};

} // namespace qv
