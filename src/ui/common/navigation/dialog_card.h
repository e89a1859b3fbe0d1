#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qv {

// The corner radius of every centred card (logical pixels); their shadow follows it.
inline constexpr int kDialogCardRadius = 20;

// The rounded card of a modal dialog: an optional title, the content and a row of actions at the
// bottom right. The content can be given a fixed width and a maximum height, and can scroll.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    explicit DialogCard(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Places `content` in the card (the card takes ownership). With `scrollable` it scrolls
    // vertically when the card is given less height than it wants.
    void setContent(QWidget *content, bool scrollable = false);
    QWidget *content() const { return m_content; }
    // The content's fixed width and maximum height in logical pixels (negative: not set).
    void setContentWidth(int width);
    void setContentMaxHeight(int height);
    void setPadding(int padding);
    // Appends a widget to the action row (right-aligned, in call order).
    void addAction(QWidget *action);
    // An empty place in the action row, as wide as a text button.
    void addActionSpace();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applyConstraints();

    QVBoxLayout *m_layout;
    QLabel *m_title;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_holder; // the content or the scroll area around it
    QWidget *m_actions;
    QHBoxLayout *m_actionRow;
    int m_contentWidth = -1;
    int m_contentMaxHeight = -1;
};

} // namespace qv
