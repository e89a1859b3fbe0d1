#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qv {

class ToggleSwitch;

// A switch with its words: a title, an optional subtitle under it, and the switch at the end of
// the row. A click anywhere on the words toggles the switch as a click on the switch does (and
// gives it the keyboard, where Space toggles it); the words look disabled while the switch is.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    // `titleStyle` is the title's text style ("body", "titleMedium"…); the subtitle is a caption.
    explicit SwitchRow(const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr,
                       const char *titleStyle = "body");

    ToggleSwitch *toggle() const { return m_toggle; }
    QLabel *titleLabel() const { return m_title; }
    // Null without a subtitle.
    QLabel *subtitleLabel() const { return m_subtitle; }

    // Shorthands for the switch: its object name (the view key), the accessible name (the title
    // unless set) and its state, set without a signal.
    SwitchRow *withKey(const QString &key);
    SwitchRow *withAccessibleName(const QString &name);
    SwitchRow *checked(bool on);

    // Puts `widget` between the words and the switch (a type name, a note). A label placed so is
    // part of the words: a click on it toggles too.
    void addDetail(QWidget *widget);
    // Puts `widget` before the words (an info button).
    void addLeading(QWidget *widget);

signals:
    void toggled(bool on);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void takeWords(QLabel *label);
    void followEnabled();

    QHBoxLayout *m_row;
    QVBoxLayout *m_words;
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
    ToggleSwitch *m_toggle;
    QList<QLabel *> m_details;
    bool m_pressed = false;
};

} // namespace qv
