#pragma once

#include "runtime/ui/value_source_panel_parts.h"

#include <QString>

class QPlainTextEdit;

namespace qv {

// The read-only answer box of a test panel: an outlined box with rounded corners holding the text in
// a scrollable area. The text can be selected and copied, never typed into.
class ResultTextBox : public OutlineBox {
    Q_OBJECT
public:
    // `key` and `accessibleName` name the text area, which keyboard and screen reader users reach.
    ResultTextBox(const QString &key, const QString &accessibleName, QWidget *parent = nullptr);

    QString text() const;
    // Shows `text`; the same text again leaves the selection and the scroll position as they are.
    void setText(const QString &text);
    QPlainTextEdit *editor() const { return m_text; }

private:
    QPlainTextEdit *m_text;
};

} // namespace qv
