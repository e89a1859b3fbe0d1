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

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QVariantAnimation m_slide; // 0 off .. 1 on
    bool m_hover = false;
};

// Makes a click on `label` (the words beside a switch or check box) toggle `button` as a click on
// the button itself does, while the button is enabled.
void toggleByLabel(QWidget *label, QAbstractButton *button);

} // namespace qv
