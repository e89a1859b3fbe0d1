#pragma once

#include <QWidget>

class QVBoxLayout;

namespace qv {

// A rounded container for one item of a list (a pipeline, a stage, an input column): filled on a
// slightly raised surface, or outlined on the window surface.
class Card : public QWidget {
    Q_OBJECT
public:
    enum class Style { Filled, Outlined, Elevated };
    explicit Card(Style style = Style::Filled, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    void setStyle(Style style);
    // Selected cards are drawn in the secondary container colour.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // A clickable card shows hover feedback and emits clicked.
    void setClickable(bool clickable);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Style m_style;
    QVBoxLayout *m_body;
    bool m_selected = false;
    bool m_clickable = false;
    bool m_hover = false;
};

} // namespace qv
