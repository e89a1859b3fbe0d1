/*
 * Keeps a plain-text field within a character limit and a range of heights. Each change of the
 * text runs through one handler, which trims the excess, refits the height, updates the counter
 * and then tells listeners. Trimming changes the text again, so m_enforcing marks that inner round
 * and listeners hear of one change, with the text already within the limit.
 */
#include "app/limited_text_edit.h"

#include "ui/common/theme/app_theme.h"

#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

LimitedTextEdit::LimitedTextEdit(const QString &label, int limit, int minLines, int maxLines, QWidget *parent)
    : QWidget(parent), m_limit(limit), m_minLines(minLines), m_maxLines(maxLines)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new QLabel(label, this);
    caption->setProperty("textStyle", QStringLiteral("label"));
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption);

    m_edit = new QPlainTextEdit(this);
    m_edit->setAccessibleName(label);
    m_edit->setTabChangesFocus(true);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSchemeStyleSheet(m_edit, [](const ColorScheme &c) {
        return QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 4px; padding: 4px 8px; "
                              "background: transparent; }"
                              "QPlainTextEdit:focus { border: 2px solid %2; }")
            .arg(c.outline.name(), c.primary.name());
    });
    column->addWidget(m_edit);

    m_counter = new QLabel(this);
    m_counter->setProperty("textStyle", QStringLiteral("caption"));
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);

    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        // Trimming comes first, so that the height, the counter and the listeners all see the text
        // that stays.
        enforceLimit();
        fitHeight();
        m_counter->setText(QStringLiteral("%1/%2").arg(text().size()).arg(m_limit));
        if (!m_enforcing)
            emit textChanged();
    });
    m_counter->setText(QStringLiteral("0/%1").arg(m_limit));
    // Wrapped lines change with the width.
    m_edit->installEventFilter(this);
    fitHeight();
}

bool LimitedTextEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the edit handles its resize, so the fit waits for the event loop,
    // when the lines are wrapped to the new width. A fit that gives the same height causes no
    // further resize, which ends the cycle.
    if (watched == m_edit && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { fitHeight(); });
    return QWidget::eventFilter(watched, event);
}

QString LimitedTextEdit::text() const
{
    return m_edit->toPlainText();
}

void LimitedTextEdit::setText(const QString &text)
{
    // Cut at the end here, as enforceLimit() would cut around the cursor instead.
    m_edit->setPlainText(text.left(m_limit));
    m_counter->setText(QStringLiteral("%1/%2").arg(this->text().size()).arg(m_limit));
}

void LimitedTextEdit::enforceLimit()
{
    if (m_enforcing)
        return;
    const QString current = m_edit->toPlainText();
    if (current.size() <= m_limit)
        return;
    // Text past the limit is refused where it was put in: the characters just before the cursor
    // go, so a paste in the middle keeps the rest of the text.
    m_enforcing = true;
    QTextCursor cursor = m_edit->textCursor();
    const int excess = int(current.size()) - m_limit;
    const int end = cursor.position();
    // With a limit of 10, 13 characters and the cursor at 8, excess is 3 and characters 5 to 7 go.
    // With the cursor at 2, start stops at 0 and the first three go.
    const int start = std::max(0, end - excess);
    cursor.setPosition(start);
    cursor.setPosition(start + excess, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_edit->setTextCursor(cursor);
    m_enforcing = false;
}

void LimitedTextEdit::fitHeight()
{
    const QFontMetrics fm(m_edit->font());
    int lines = 0;
    // A block not laid out yet reports no lines and counts as one.
    for (QTextBlock block = m_edit->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, m_minLines, m_maxLines);
    const int frame = 2 * m_edit->frameWidth() + 8 + 4;
    m_edit->setFixedHeight(lines * fm.lineSpacing() + frame + int(m_edit->document()->documentMargin() * 2));
}

} // namespace qv
