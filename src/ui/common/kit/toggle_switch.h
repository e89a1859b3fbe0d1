#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace qv {

// An on/off switch: a pill-shaped track with a round handle that slides to the right when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Lit as under the pointer while the pointer is over the words beside it.
    void setHighlighted(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QVariantAnimation m_slide; // 0 off .. 1 on
    bool m_hover = false;
    bool m_highlighted = false;
};

} // namespace qv
