#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace qv {

// An indeterminate circular progress indicator: an arc that grows, shrinks and turns.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter = 48, qreal strokeWidth = 4, QWidget *parent = nullptr);

    // Fixed colour; by default the scheme's primary colour.
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    qreal m_strokeWidth;
    QColor m_color;
    QVariantAnimation m_animation;
};

} // namespace qv
