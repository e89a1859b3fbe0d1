#include "ui/common/kit/reference_chip_text_edit.h"

#include "ui/common/theme/app_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv {

namespace {

constexpr int kFrame = 2;       // the border, 2 pixels while focused
constexpr int kPadX = 12;       // text inset from the border, left and right
constexpr int kPadY = 6;        // above the first line and below the last
constexpr int kBelow = 3;       // every element rests this far above its line's bottom
constexpr int kChipBand = 24;   // room for a chip in every line, so lines keep their height
constexpr int kChipGap = 1;     // space either side of a chip
constexpr int kUndoLimit = 200; // undo steps kept
constexpr qreal kRadius = 8;

bool isHighSurrogateAt(const QString &s, int i)
{
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate();
}

bool isLowSurrogateAt(const QString &s, int i)
{
    return i > 0 && i < s.size() && s[i].isLowSurrogate() && s[i - 1].isHighSurrogate();
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Characters a user may put into the text: line breaks only where they are accepted, tabs as
// spaces, no other control characters.
QString cleanInput(const QString &input, bool lineBreaks)
{
    QString s = input;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    QString out;
    out.reserve(s.size());
    for (const QChar c : std::as_const(s)) {
        if (c == u'\n')
            out += lineBreaks ? c : QChar(u' ');
        else if (c == u'\t')
            out += u' ';
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    }
    return out;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

ReferenceChipTextEdit::ReferenceChipTextEdit(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(kFrame, kFrame, kFrame, kFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_blink.setInterval(std::max(200, QGuiApplication::styleHints()->cursorFlashTime() / 2));
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update();
    });
    setFontPixelSize(15);
}

ReferenceChipTextEdit::~ReferenceChipTextEdit() = default;

void ReferenceChipTextEdit::setFontPixelSize(int pixels)
{
    m_fontPixels = pixels;
    m_font = appFont(pixels);
    const QFontMetricsF fm(m_font);
    m_ascent = fm.ascent();
    m_descent = fm.descent();
    m_lineHeight = std::max(int(std::ceil(m_ascent + m_descent)), kChipBand) + kBelow + 2;
    m_advances.clear();
    relayout();
    updateGeometry();
}

void ReferenceChipTextEdit::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    viewport()->update();
}

void ReferenceChipTextEdit::setLineRange(int minLines, std::optional<int> maxLines)
{
    m_minLines = std::max(1, minLines);
    m_maxLines = maxLines ? std::optional<int>(std::max(m_minLines, *maxLines)) : std::nullopt;
    setSizePolicy(QSizePolicy::Expanding, m_maxLines ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
}

void ReferenceChipTextEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    viewport()->setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    viewport()->update();
}

void ReferenceChipTextEdit::setTextAndSelection(const QString &text, int anchor, int caret)
{
    if (text != m_text) {
        // Keep the spans and chips of the unchanged head and tail with their characters, so the
        // display stays right until the owner sends spans for the new text.
        const int oldSize = int(m_text.size());
        const int newSize = int(text.size());
        int head = 0;
        while (head < oldSize && head < newSize && m_text[head] == text[head])
            ++head;
        int tail = 0;
        while (tail < oldSize - head && tail < newSize - head && m_text[oldSize - 1 - tail] == text[newSize - 1 - tail])
            ++tail;
        const int removeCount = oldSize - head - tail;
        const int insertCount = newSize - head - tail;
        for (int i = head; i < head + removeCount && i < m_chipOf.size(); ++i) {
            if (QWidget *chip = m_chipOf[i]) {
                chip->hide();
                chip->deleteLater();
            }
        }
        if (head < m_spans.size())
            m_spans.remove(head, std::min<qsizetype>(removeCount, m_spans.size() - head));
        if (head <= m_spans.size())
            m_spans.insert(head, insertCount, Span{});
        if (head < m_chipOf.size())
            m_chipOf.remove(head, std::min<qsizetype>(removeCount, m_chipOf.size() - head));
        if (head <= m_chipOf.size())
            m_chipOf.insert(head, insertCount, QPointer<QWidget>());
        m_text = text;
    }
    const int n = int(m_text.size());
    m_anchor = std::clamp(anchor, 0, n);
    m_caret = std::clamp(caret, 0, n);
    relayout();
    viewport()->update();
}

void ReferenceChipTextEdit::setSpans(const QList<Span> &spans)
{
    // Chips of the old list by key, in order, for the new list to take over.
    QHash<QString, QList<QWidget *>> spare;
    for (int i = 0; i < m_chipOf.size(); ++i) {
        if (QWidget *chip = m_chipOf[i]; chip && i < m_spans.size())
            spare[m_spans[i].chipKey].append(chip);
    }
    const int n = int(m_text.size());
    QList<QPointer<QWidget>> chipOf(n);
    for (int i = 0; i < n && i < spans.size(); ++i) {
        const Span &span = spans[i];
        if (!span.isChip())
            continue;
        QWidget *chip = nullptr;
        auto it = spare.find(span.chipKey);
        if (it != spare.end() && !it->isEmpty()) {
            chip = it->takeFirst();
        } else {
            chip = span.makeChip();
            if (!chip)
                continue;
            chip->setParent(viewport());
            // Typing stays in the editor; a click still reaches the chip.
            chip->setFocusPolicy(Qt::NoFocus);
            chip->show();
        }
        chipOf[i] = chip;
    }
    for (const QList<QWidget *> &left : std::as_const(spare)) {
        for (QWidget *chip : left) {
            chip->hide();
            chip->deleteLater();
        }
    }
    m_spans = spans;
    m_chipOf = std::move(chipOf);
    relayout();
    viewport()->update();
}

QList<QWidget *> ReferenceChipTextEdit::chips() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &chip : m_chipOf) {
        if (chip)
            out.append(chip);
    }
    return out;
}

QWidget *ReferenceChipTextEdit::chipAt(int offset) const
{
    return offset >= 0 && offset < m_chipOf.size() ? m_chipOf[offset].data() : nullptr;
}

qreal ReferenceChipTextEdit::advance(int index) const
{
    if (QWidget *chip = chipAt(index))
        return chip->sizeHint().width() + 2 * kChipGap;
    const QChar c = m_text[index];
    if (c == u'\n' || isLowSurrogateAt(m_text, index))
        return 0;
    if (isHighSurrogateAt(m_text, index))
        return QFontMetricsF(m_font).horizontalAdvance(m_text.mid(index, 2));
    const auto it = m_advances.constFind(c.unicode());
    if (it != m_advances.cend())
        return *it;
    const qreal w = QFontMetricsF(m_font).horizontalAdvance(c);
    m_advances.insert(c.unicode(), w);
    return w;
}

void ReferenceChipTextEdit::relayout()
{
    const int n = int(m_text.size());
    const qreal width = std::max<qreal>(40, viewport()->width() - 2 * kPadX);
    m_layout.resize(n);
    qreal x = 0;
    int line = 0;
    int lineStart = 0;
    int lastSpace = -1;
    for (int i = 0; i < n; ++i) {
        const QChar c = m_text[i];
        if (c == u'\n') {
            m_layout[i] = {x, 0, line};
            ++line;
            x = 0;
            lineStart = i + 1;
            lastSpace = -1;
            continue;
        }
        const qreal w = advance(i);
        // Spaces may hang past the edge; anything else starts a new line, after the last space
        // of the line when there is one.
        if (c != u' ' && x + w > width && i > lineStart && !isLowSurrogateAt(m_text, i)) {
            ++line;
            x = 0;
            if (lastSpace >= lineStart) {
                for (int j = lastSpace + 1; j < i; ++j) {
                    m_layout[j].x = x;
                    m_layout[j].line = line;
                    x += m_layout[j].width;
                }
                lineStart = lastSpace + 1;
                if (x + w > width && i > lineStart) {
                    ++line;
                    x = 0;
                    lineStart = i;
                }
            } else {
                lineStart = i;
            }
            lastSpace = -1;
        }
        m_layout[i] = {x, w, line};
        x += w;
        if (c == u' ')
            lastSpace = i;
    }
    const int lines = line + 1;
    if (lines != m_lines) {
        m_lines = lines;
        updateGeometry();
    }
    updateScrollRange();
    placeChips();
}

void ReferenceChipTextEdit::placeChips()
{
    const int scroll = verticalScrollBar()->value();
    for (int i = 0; i < m_chipOf.size() && i < m_layout.size(); ++i) {
        QWidget *chip = m_chipOf[i];
        if (!chip)
            continue;
        const Element &e = m_layout[i];
        const QSize size = chip->sizeHint();
        // Centred on the text of its line, so that its label sits on the line with the text.
        const qreal textBottom = lineTop(e.line) + m_lineHeight - kBelow - scroll;
        const qreal centre = textBottom - (m_ascent + m_descent) / 2;
        chip->setGeometry(QRect(int(std::round(kPadX + e.x + kChipGap)), int(std::round(centre - size.height() / 2.0)),
                                size.width(), size.height()));
    }
}

void ReferenceChipTextEdit::updateScrollRange()
{
    const int content = m_lines * m_lineHeight + 2 * kPadY;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_lineHeight);
}

int ReferenceChipTextEdit::lineTop(int line) const
{
    return kPadY + line * m_lineHeight;
}

int ReferenceChipTextEdit::lineCount() const
{
    return m_lines;
}

QPointF ReferenceChipTextEdit::caretPoint(int offset) const
{
    const int n = int(m_text.size());
    if (n == 0 || m_layout.size() != n)
        return {0, 0};
    if (offset < n) {
        const Element &e = m_layout[offset];
        return {e.x, qreal(e.line)};
    }
    const Element &last = m_layout[n - 1];
    if (m_text[n - 1] == u'\n')
        return {0, qreal(last.line + 1)};
    return {last.x + last.width, qreal(last.line)};
}

QRect ReferenceChipTextEdit::elementRect(int offset) const
{
    if (offset < 0 || offset >= m_layout.size())
        return {};
    const Element &e = m_layout[offset];
    const QPoint origin = viewport()->geometry().topLeft();
    if (QWidget *chip = chipAt(offset))
        return chip->geometry().translated(origin);
    const int scroll = verticalScrollBar()->value();
    const int bottom = lineTop(e.line) + m_lineHeight - kBelow - scroll;
    const int top = int(std::floor(bottom - m_ascent - m_descent));
    return QRect(QPoint(int(std::floor(kPadX + e.x)), top),
                 QPoint(int(std::ceil(kPadX + e.x + std::max<qreal>(e.width, 1))) - 1, bottom - 1))
        .translated(origin);
}

QRect ReferenceChipTextEdit::caretRect(int offset) const
{
    const QPointF p = caretPoint(std::clamp(offset, 0, int(m_text.size())));
    const int scroll = verticalScrollBar()->value();
    const int bottom = lineTop(int(p.y())) + m_lineHeight - kBelow - scroll;
    const int top = int(std::floor(bottom - m_ascent - m_descent));
    return QRect(int(std::floor(kPadX + p.x())) - 1, top, 2, bottom - top).translated(viewport()->geometry().topLeft());
}

int ReferenceChipTextEdit::lineStartOffset(int line) const
{
    const auto it =
        std::lower_bound(m_layout.cbegin(), m_layout.cend(), line, [](const Element &e, int l) { return e.line < l; });
    return int(it - m_layout.cbegin());
}

int ReferenceChipTextEdit::lineEndOffset(int line) const
{
    const int n = int(m_text.size());
    const int next = lineStartOffset(line + 1);
    if (next <= lineStartOffset(line))
        return std::min(next, n); // an empty last line
    const int last = next - 1;
    if (last == n - 1 && m_text[last] != u'\n')
        return n;
    if (m_text[last] == u'\n' || m_text[last] == u' ')
        return last;
    return last + 1;
}

int ReferenceChipTextEdit::offsetAt(QPointF pos) const
{
    const int n = int(m_text.size());
    if (n == 0)
        return 0;
    const qreal y = pos.y() + verticalScrollBar()->value();
    const int line = std::clamp(int(std::floor((y - kPadY) / m_lineHeight)), 0, m_lines - 1);
    const qreal x = pos.x() - kPadX;
    for (int i = lineStartOffset(line); i < n && m_layout[i].line == line; ++i) {
        if (m_text[i] == u'\n')
            return i;
        const Element &e = m_layout[i];
        if (x < e.x + e.width / 2)
            return isLowSurrogateAt(m_text, i) ? i - 1 : i;
    }
    return lineEndOffset(line);
}

int ReferenceChipTextEdit::previousOffset(int offset) const
{
    if (offset <= 0)
        return 0;
    return isLowSurrogateAt(m_text, offset - 1) ? offset - 2 : offset - 1;
}

int ReferenceChipTextEdit::nextOffset(int offset) const
{
    const int n = int(m_text.size());
    if (offset >= n)
        return n;
    return isHighSurrogateAt(m_text, offset) ? offset + 2 : offset + 1;
}

int ReferenceChipTextEdit::wordStart(int offset) const
{
    int i = offset;
    while (i > 0 && !isWordChar(m_text[i - 1]))
        --i;
    while (i > 0 && isWordChar(m_text[i - 1]))
        --i;
    return i;
}

int ReferenceChipTextEdit::wordEnd(int offset) const
{
    const int n = int(m_text.size());
    int i = offset;
    while (i < n && !isWordChar(m_text[i]))
        ++i;
    while (i < n && isWordChar(m_text[i]))
        ++i;
    return i;
}

void ReferenceChipTextEdit::ensureCaretVisible()
{
    const QPointF p = caretPoint(m_caret);
    const int top = lineTop(int(p.y()));
    QScrollBar *bar = verticalScrollBar();
    if (top - kPadY < bar->value())
        bar->setValue(top - kPadY);
    else if (top + m_lineHeight + kPadY > bar->value() + viewport()->height())
        bar->setValue(top + m_lineHeight + kPadY - viewport()->height());
}

void ReferenceChipTextEdit::restartBlink()
{
    m_caretOn = true;
    if (hasFocus() && !m_readOnly)
        m_blink.start();
    viewport()->update();
}

void ReferenceChipTextEdit::pushUndo(bool typing)
{
    if (!(typing && m_lastWasTyping && !m_undo.isEmpty())) {
        m_undo.append({m_text, m_anchor, m_caret});
        if (m_undo.size() > kUndoLimit)
            m_undo.removeFirst();
    }
    m_lastWasTyping = typing;
    m_redo.clear();
}

void ReferenceChipTextEdit::restore(const UndoState &state)
{
    setTextAndSelection(state.text, state.anchor, state.caret);
}

void ReferenceChipTextEdit::replaceRange(int from, int to, const QString &text, bool typing)
{
    if (m_readOnly)
        return;
    const UndoState before{m_text, m_anchor, m_caret};
    if (from == to && text.isEmpty())
        return;
    pushUndo(typing);
    QString next = m_text;
    next.replace(from, to - from, text);
    const int caret = from + int(text.size());
    setTextAndSelection(next, caret, caret);
    finishUserAction(before);
}

void ReferenceChipTextEdit::removeSelectionOr(int from, int to)
{
    if (hasSelection())
        replaceRange(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), QString(), false);
    else if (from < to)
        replaceRange(from, to, QString(), false);
}

void ReferenceChipTextEdit::insertText(const QString &text)
{
    const QString clean = cleanInput(text, m_lineBreaks);
    if (clean.isEmpty() && !hasSelection())
        return;
    replaceRange(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), clean, clean.size() == 1);
}

void ReferenceChipTextEdit::moveCaret(int offset, bool select)
{
    const UndoState before{m_text, m_anchor, m_caret};
    m_caret = std::clamp(offset, 0, int(m_text.size()));
    if (!select)
        m_anchor = m_caret;
    m_lastWasTyping = false;
    finishUserAction(before);
}

void ReferenceChipTextEdit::finishUserAction(const UndoState &before)
{
    ensureCaretVisible();
    restartBlink();
    if (before.text != m_text || before.anchor != m_anchor || before.caret != m_caret)
        emit userChanged();
}

void ReferenceChipTextEdit::keyPressEvent(QKeyEvent *event)
{
    const int n = int(m_text.size());
    const int selStart = std::min(m_anchor, m_caret);
    const int selEnd = std::max(m_anchor, m_caret);
    const auto lineMove = [&](int delta, bool select) {
        const QPointF p = caretPoint(m_caret);
        if (m_preferredX < 0)
            m_preferredX = p.x();
        const int line = int(p.y()) + delta;
        const qreal keepX = m_preferredX;
        if (line < 0)
            moveCaret(0, select);
        else if (line >= m_lines)
            moveCaret(n, select);
        else
            moveCaret(
                offsetAt(QPointF(kPadX + keepX, lineTop(line) + m_lineHeight / 2.0 - verticalScrollBar()->value())),
                select);
        m_preferredX = keepX;
    };
    if (event->matches(QKeySequence::MoveToNextLine) || event->matches(QKeySequence::SelectNextLine)) {
        lineMove(1, event->matches(QKeySequence::SelectNextLine));
        return;
    }
    if (event->matches(QKeySequence::MoveToPreviousLine) || event->matches(QKeySequence::SelectPreviousLine)) {
        lineMove(-1, event->matches(QKeySequence::SelectPreviousLine));
        return;
    }
    m_preferredX = -1;

    if (event->matches(QKeySequence::SelectAll)) {
        const UndoState before{m_text, m_anchor, m_caret};
        m_anchor = 0;
        m_caret = n;
        finishUserAction(before);
    } else if (event->matches(QKeySequence::Copy)) {
        if (hasSelection())
            QGuiApplication::clipboard()->setText(m_text.mid(selStart, selEnd - selStart));
    } else if (event->matches(QKeySequence::Cut)) {
        if (hasSelection() && !m_readOnly) {
            QGuiApplication::clipboard()->setText(m_text.mid(selStart, selEnd - selStart));
            removeSelectionOr(selStart, selEnd);
        }
    } else if (event->matches(QKeySequence::Paste)) {
        if (!m_readOnly)
            insertText(QGuiApplication::clipboard()->text());
    } else if (event->matches(QKeySequence::Undo)) {
        if (!m_undo.isEmpty() && !m_readOnly) {
            const UndoState before{m_text, m_anchor, m_caret};
            m_redo.append(before);
            restore(m_undo.takeLast());
            m_lastWasTyping = false;
            finishUserAction(before);
        }
    } else if (event->matches(QKeySequence::Redo)) {
        if (!m_redo.isEmpty() && !m_readOnly) {
            const UndoState before{m_text, m_anchor, m_caret};
            m_undo.append(before);
            restore(m_redo.takeLast());
            m_lastWasTyping = false;
            finishUserAction(before);
        }
    } else if (event->matches(QKeySequence::MoveToNextChar)) {
        moveCaret(hasSelection() ? selEnd : nextOffset(m_caret), false);
    } else if (event->matches(QKeySequence::MoveToPreviousChar)) {
        moveCaret(hasSelection() ? selStart : previousOffset(m_caret), false);
    } else if (event->matches(QKeySequence::SelectNextChar)) {
        moveCaret(nextOffset(m_caret), true);
    } else if (event->matches(QKeySequence::SelectPreviousChar)) {
        moveCaret(previousOffset(m_caret), true);
    } else if (event->matches(QKeySequence::MoveToNextWord)) {
        moveCaret(wordEnd(m_caret), false);
    } else if (event->matches(QKeySequence::MoveToPreviousWord)) {
        moveCaret(wordStart(m_caret), false);
    } else if (event->matches(QKeySequence::SelectNextWord)) {
        moveCaret(wordEnd(m_caret), true);
    } else if (event->matches(QKeySequence::SelectPreviousWord)) {
        moveCaret(wordStart(m_caret), true);
    } else if (event->matches(QKeySequence::MoveToStartOfLine) || event->matches(QKeySequence::MoveToStartOfBlock)) {
        moveCaret(lineStartOffset(int(caretPoint(m_caret).y())), false);
    } else if (event->matches(QKeySequence::MoveToEndOfLine) || event->matches(QKeySequence::MoveToEndOfBlock)) {
        moveCaret(lineEndOffset(int(caretPoint(m_caret).y())), false);
    } else if (event->matches(QKeySequence::SelectStartOfLine) || event->matches(QKeySequence::SelectStartOfBlock)) {
        moveCaret(lineStartOffset(int(caretPoint(m_caret).y())), true);
    } else if (event->matches(QKeySequence::SelectEndOfLine) || event->matches(QKeySequence::SelectEndOfBlock)) {
        moveCaret(lineEndOffset(int(caretPoint(m_caret).y())), true);
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        moveCaret(0, false);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        moveCaret(n, false);
    } else if (event->matches(QKeySequence::SelectStartOfDocument)) {
        moveCaret(0, true);
    } else if (event->matches(QKeySequence::SelectEndOfDocument)) {
        moveCaret(n, true);
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        removeSelectionOr(wordStart(m_caret), m_caret);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        removeSelectionOr(m_caret, wordEnd(m_caret));
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        removeSelectionOr(previousOffset(m_caret), m_caret);
    } else if (event->matches(QKeySequence::Delete)) {
        removeSelectionOr(m_caret, nextOffset(m_caret));
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_lineBreaks && !m_readOnly)
            insertText(QStringLiteral("\n"));
        else
            event->ignore();
    } else if (!event->text().isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
               && event->text().at(0).unicode() >= 0x20 && event->text().at(0).unicode() != 0x7F && !m_readOnly) {
        insertText(event->text());
    } else {
        event->ignore();
    }
}

void ReferenceChipTextEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    m_preferredX = -1;
    moveCaret(offsetAt(event->position()), event->modifiers() & Qt::ShiftModifier);
}

void ReferenceChipTextEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        moveCaret(offsetAt(event->position()), true);
}

void ReferenceChipTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    event->accept();
}

void ReferenceChipTextEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int at = offsetAt(event->position());
    const UndoState before{m_text, m_anchor, m_caret};
    int start = at;
    int end = at;
    while (start > 0 && isWordChar(m_text[start - 1]))
        --start;
    while (end < m_text.size() && isWordChar(m_text[end]))
        ++end;
    m_anchor = start;
    m_caret = end;
    finishUserAction(before);
}

void ReferenceChipTextEdit::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    update();
}

void ReferenceChipTextEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    m_dragging = false;
    viewport()->update();
    update();
}

void ReferenceChipTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !m_readOnly)
        insertText(event->commitString());
    event->accept();
}

QVariant ReferenceChipTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return !m_readOnly;
    case Qt::ImCursorRectangle: return caretRect(m_caret);
    case Qt::ImFont: return m_font;
    case Qt::ImCursorPosition: return m_caret;
    case Qt::ImAnchorPosition: return m_anchor;
    case Qt::ImSurroundingText: return m_text;
    case Qt::ImCurrentSelection: return m_text.mid(std::min(m_anchor, m_caret), std::abs(m_caret - m_anchor));
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void ReferenceChipTextEdit::scrollContentsBy(int, int)
{
    placeChips();
    viewport()->update();
}

void ReferenceChipTextEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

QSize ReferenceChipTextEdit::sizeHint() const
{
    const int lines = std::clamp(m_lines, m_minLines, m_maxLines.value_or(INT_MAX));
    return {280, lines * m_lineHeight + 2 * kPadY + 2 * kFrame};
}

QSize ReferenceChipTextEdit::minimumSizeHint() const
{
    const int lines = m_maxLines ? std::clamp(m_lines, m_minLines, *m_maxLines) : m_minLines;
    return {120, lines * m_lineHeight + 2 * kPadY + 2 * kFrame};
}

bool ReferenceChipTextEdit::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint: paintFrame(); return true;
    case QEvent::HoverEnter:
    case QEvent::HoverLeave: update(); break;
    case QEvent::ShortcutOverride: {
        // Editing keys belong to the editor while it has focus, not to shortcuts of the window.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste)
            || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
            || key->matches(QKeySequence::SelectAll)
            || (!key->text().isEmpty() && key->text().at(0).isPrint()
                && !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))) {
            event->accept();
            return true;
        }
        break;
    }
    default: break;
    }
    return QAbstractScrollArea::event(event);
}

void ReferenceChipTextEdit::paintFrame()
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus() && !m_readOnly;
    const double pen = focused ? 2.0 : 1.0;
    const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.setBrush(c.isDark() ? c.surfaceContainerLow : c.surfaceContainerLowest);
    QColor edge = focused ? c.primary : (underMouse() ? c.onSurface : c.outline);
    if (!isEnabled())
        edge = withAlpha(c.onSurface, 0.12);
    p.setPen(QPen(edge, pen));
    p.drawRoundedRect(r, kRadius, kRadius);
}

void ReferenceChipTextEdit::paintEvent(QPaintEvent *event)
{
    const ColorScheme &c = currentScheme();
    QPainter p(viewport());
    p.setClipRect(event->rect());
    const int scroll = verticalScrollBar()->value();
    const int n = int(m_text.size());
    const QColor ink = isEnabled() ? c.onSurface : withAlpha(c.onSurface, 0.38);

    if (n == 0 && !m_placeholder.isEmpty()) {
        p.setFont(m_font);
        p.setPen(c.onSurfaceVariant);
        const qreal bottom = lineTop(0) + m_lineHeight - kBelow - scroll;
        p.drawText(QRectF(kPadX, bottom - m_ascent - m_descent, viewport()->width() - 2 * kPadX, viewport()->height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
    }

    const int firstLine = std::max(0, (event->rect().top() + scroll - kPadY) / m_lineHeight - 1);
    const int lastLine = (event->rect().bottom() + scroll - kPadY) / m_lineHeight + 1;
    const int from = lineStartOffset(firstLine);
    const int to = std::min(n, lineStartOffset(lastLine + 1));
    const int selStart = std::min(m_anchor, m_caret);
    const int selEnd = std::max(m_anchor, m_caret);
    const auto bottomOf = [&](int line) { return qreal(lineTop(line) + m_lineHeight - kBelow - scroll); };

    // Selection behind the elements.
    if (selStart < selEnd) {
        QColor band = c.primary;
        band.setAlphaF(hasFocus() ? 0.28f : 0.16f);
        for (int i = std::max(from, selStart); i < std::min(to, selEnd); ++i) {
            const Element &e = m_layout[i];
            const qreal bottom = bottomOf(e.line);
            p.fillRect(
                QRectF(kPadX + e.x, bottom - m_lineHeight + kBelow + 2, std::max<qreal>(e.width, 4), m_lineHeight - 2),
                band);
        }
    }

    p.setFont(m_font);
    for (int i = from; i < to; ++i) {
        if (chipAt(i))
            continue;
        const QChar ch = m_text[i];
        if (ch == u'\n' || ch == u' ' || isLowSurrogateAt(m_text, i))
            continue;
        const Element &e = m_layout[i];
        const QColor color = i < m_spans.size() && m_spans[i].color.isValid() ? m_spans[i].color : ink;
        p.setPen(color);
        const QString glyphs = isHighSurrogateAt(m_text, i) ? m_text.mid(i, 2) : QString(ch);
        p.drawText(QPointF(kPadX + e.x, bottomOf(e.line) - m_descent), glyphs);
    }

    // Wavy underlines, one stroke per run of marked elements on a line.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.error, 1.2));
    p.setBrush(Qt::NoBrush);
    for (int i = from; i < to;) {
        if (i >= m_spans.size() || !m_spans[i].errorUnderline) {
            ++i;
            continue;
        }
        const int line = m_layout[i].line;
        const qreal x0 = kPadX + m_layout[i].x;
        qreal x1 = x0;
        qreal y = bottomOf(line) + 1.5;
        int j = i;
        while (j < to && j < m_spans.size() && m_spans[j].errorUnderline && m_layout[j].line == line) {
            x1 = kPadX + m_layout[j].x + m_layout[j].width;
            // Under a chip the line runs below the chip, which reaches lower than the text.
            if (QWidget *chip = chipAt(j))
                y = std::max<qreal>(y, chip->geometry().bottom() + 2.5);
            ++j;
        }
        x1 = std::max(x1, x0 + 6); // a mark under a space or a narrow character stays visible
        QPainterPath wave;
        wave.moveTo(x0, y);
        bool up = true;
        for (qreal x = x0 + 2; x <= x1 + 0.01; x += 2) {
            wave.lineTo(x, up ? y - 1.5 : y + 1.0);
            up = !up;
        }
        p.drawPath(wave);
        i = j;
    }

    if (hasFocus() && !m_readOnly && m_caretOn) {
        const QRect caret = caretRect(m_caret).translated(-viewport()->geometry().topLeft());
        p.fillRect(caret, c.primary);
    }
}

} // namespace qv
