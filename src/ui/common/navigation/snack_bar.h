#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qv {

// A short message at the bottom of the window that goes by itself after a few seconds; it may
// carry one action. A new message replaces the one shown.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    // Shows `message` in the window of `context` for `durationMs`; returns the bar (or nullptr
    // when the context is in no navigator).
    static SnackBar *show(QWidget *context, const QString &message, const QString &actionText = {},
                          std::function<void()> action = {}, int durationMs = 4000);

    QString message() const;
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar(QWidget *host, const QString &message, const QString &actionText, std::function<void()> action);
    void place();

    QLabel *m_text;
    QPushButton *m_action = nullptr;
    QTimer m_timer;
};

} // namespace qv
