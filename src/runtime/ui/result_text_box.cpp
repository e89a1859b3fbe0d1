#include "runtime/ui/result_text_box.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qv {

ResultTextBox::ResultTextBox(const QString &key, const QString &accessibleName, QWidget *parent)
    : OutlineBox(12, parent)
{
    // A dialog is only as high as its content asks for.
    setMinimumHeight(240);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(key);
    m_text->setAccessibleName(accessibleName);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    // Its own padding keeps a focused box's text in place at a restyle (see the fields' focus padding).
    m_text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 8px 12px; }"));
    layout->addWidget(m_text);
}

QString ResultTextBox::text() const
{
    return m_text->toPlainText();
}

void ResultTextBox::setText(const QString &text)
{
    if (m_text->toPlainText() != text)
        m_text->setPlainText(text);
}

} // namespace qv
