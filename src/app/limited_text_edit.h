#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

class QLabel;

namespace qv {

// A labelled multi-line plain-text field in an outlined box that grows from `minLines` to
// `maxLines` lines (then scrolls) and refuses text past `limit` characters, typed or pasted; a
// counter under the box tells how many are used.
class LimitedTextEdit : public QWidget {
    Q_OBJECT
public:
    LimitedTextEdit(const QString &label, int limit, int minLines, int maxLines, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QPlainTextEdit *edit() const { return m_edit; }
    int limit() const { return m_limit; }

signals:
    void textChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enforceLimit();
    void fitHeight();

    QPlainTextEdit *m_edit;
    QLabel *m_counter;
    int m_limit;
    int m_minLines;
    int m_maxLines;
    bool m_enforcing = false;
};

} // namespace qv
