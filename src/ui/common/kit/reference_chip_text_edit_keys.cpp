// ReferenceChipTextEdit's editing: keys, mouse, clipboard, undo, input methods and the caret.
#include "ui/common/kit/reference_chip_text_edit.h"
#include "ui/common/kit/reference_chip_text_edit_shared.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>

namespace qv {

using namespace chip_edit;

namespace {

// Characters a user may put into the text: line breaks only where they are accepted, tabs as
// spaces, no other control characters.
QString cleanInput(const QString &input, bool lineBreaks)
{
    // The pair \r\n is folded before single \r is handled, so a Windows line end counts as one
    // break. "a\r\nb" comes out as "a\nb" where breaks are accepted and as "a b" where they are
    // not; in the other order it would give two.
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

} // namespace

// Scrolls by the least that brings the caret's line and its padding into view, and leaves the bar
// alone if they already are. With a line top of 62, a line height of 28, a viewport height of 40
// and the bar at 0, 62 + 28 + 6 = 96 exceeds 40, so the bar goes to 56.
void ReferenceChipTextEdit::ensureCaretVisible()
{
    const QPointF p = caretPoint(m_caret);
    // The y that caretPoint returns is used as a line index, not as a pixel position; lineTop
    // turns it into content pixels.
    const int top = lineTop(int(p.y()));
    QScrollBar *bar = verticalScrollBar();
    if (top - kPadY < bar->value())
        bar->setValue(top - kPadY);
    else if (top + m_lineHeight + kPadY > bar->value() + viewport()->height())
        bar->setValue(top + m_lineHeight + kPadY - viewport()->height());
}

// Shows the caret at once and starts the blink interval afresh, so it does not vanish in the
// middle of an action. The viewport is repainted even without focus, since the selection may have
// changed.
void ReferenceChipTextEdit::restartBlink()
{
    m_caretOn = true;
    if (hasFocus() && !m_readOnly)
        m_blink.start();
    viewport()->update();
}

// Must run before the text changes, because it stores the current text and selection as the state
// to return to. A new edit also drops the redo states, which would no longer follow from the text.
void ReferenceChipTextEdit::pushUndo(bool typing)
{
    // A run of typed characters shares one undo step: the first stores the state before it, and
    // the next ones add nothing while m_lastWasTyping stays set. Typing "abc" after a caret move
    // can thus be undone in one go.
    if (!(typing && m_lastWasTyping && !m_undo.isEmpty())) {
        m_undo.append({m_text, m_anchor, m_caret});
        if (m_undo.size() > kUndoLimit)
            m_undo.removeFirst();
    }
    m_lastWasTyping = typing;
    m_redo.clear();
}

// Emits nothing itself; undo and redo call finishUserAction afterwards with the state they saved
// beforehand.
void ReferenceChipTextEdit::restore(const UndoState &state)
{
    setTextAndSelection(state.text, state.anchor, state.caret);
}

// Typing, pasting and deleting all end here, so the read-only check here covers them all. The
// range must be ordered and within the text, and `text` must already have gone through cleanInput.
void ReferenceChipTextEdit::replaceRange(int from, int to, const QString &text, bool typing)
{
    if (m_readOnly)
        return;
    const UndoState before{m_text, m_anchor, m_caret};
    // Leaves before pushUndo, since an edit that changes nothing would otherwise add an undo step
    // and clear the redo list.
    if (from == to && text.isEmpty())
        return;
    pushUndo(typing);
    QString next = m_text;
    next.replace(from, to - from, text);
    const int caret = from + int(text.size());
    setTextAndSelection(next, caret, caret);
    finishUserAction(before);
}

// A selection takes precedence over the range passed in, which callers work out from the caret
// alone. An empty range does nothing. Deletions are never marked as typing, so each one is an undo
// step of its own.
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
    // Input that cleans down to nothing still deletes an existing selection; without one there is
    // nothing to do.
    if (clean.isEmpty() && !hasSelection())
        return;
    // A single UTF-16 unit counts as typing and may join the previous undo step, even when it was
    // pasted. Longer input, a surrogate pair included, gets its own step.
    replaceRange(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), clean, clean.size() == 1);
}

// With `select` the anchor stays put and the range between it and the caret becomes the selection;
// otherwise both meet at the clamped offset. Any call ends the current typing run, so the next
// character starts a new undo step.
void ReferenceChipTextEdit::moveCaret(int offset, bool select)
{
    const UndoState before{m_text, m_anchor, m_caret};
    m_caret = std::clamp(offset, 0, int(m_text.size()));
    if (!select)
        m_anchor = m_caret;
    m_lastWasTyping = false;
    finishUserAction(before);
}

// Closes every user action. `before` has to be captured ahead of the change, as the comparison
// with it decides whether userChanged is emitted: pressing Left at offset 0 without a selection
// emits nothing. The signal comes last, so slots see the final state.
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
    // Moves by whole lines while holding on to the x where the vertical movement began. Going down
    // from x 120 through a line that ends at 40 and on to a longer one returns to about 120. Past
    // the first or last line the caret goes to the start or end of the text.
    const auto lineMove = [&](int delta, bool select) {
        const QPointF p = caretPoint(m_caret);
        if (m_preferredX < 0)
            m_preferredX = p.x();
        const int line = int(p.y()) + delta;
        // Kept in a local and written back after the move, so nothing that runs inside moveCaret,
        // slots of userChanged included, can lose the column.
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
    // Vertical moves have returned by now; any other key ends them, and the next one takes its
    // column from the caret again.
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
        // Copy works in a read-only editor, but cut does nothing there, not even filling the
        // clipboard. The clipboard is set before the removal, while the offsets still fit the
        // text.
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
            // The current state goes onto the opposite list, so redo can come back to it. pushUndo
            // is not used here because it would clear that list.
            m_redo.append(before);
            restore(m_undo.takeLast());
            m_lastWasTyping = false;
            finishUserAction(before);
        }
    } else if (event->matches(QKeySequence::Redo)) {
        if (!m_redo.isEmpty() && !m_readOnly) {
            const UndoState before{m_text, m_anchor, m_caret};
            // No check against kUndoLimit is needed: each state in m_redo got there when an undo
            // took one off m_undo.
            m_undo.append(before);
            restore(m_redo.takeLast());
            m_lastWasTyping = false;
            finishUserAction(before);
        }
    } else if (event->matches(QKeySequence::MoveToNextChar)) {
        // With a selection, a plain arrow key only collapses it to the side of the arrow: for 2 to
        // 5, Right goes to 5 and Left to 2, with no further step.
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
        // The line is the one the caret is laid out on, so in wrapped text this stops at the wrap
        // and not at the previous line break. The block keys are treated the same way.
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
        // Shift is tolerated so that Shift+Backspace deletes too. Other modifiers fall through,
        // and the word deletion shortcuts have been tested above.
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
        // Control characters such as Escape fail the test above, as do Control and Meta
        // combinations, and are ignored below so that the parent can handle them.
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
    // A Shift click extends the selection from the existing anchor; a plain click sets the anchor
    // that a following drag selects from.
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

// Selects the run of letters, digits and underscores around the click: in "foo_1 = 2" a double
// click inside the name selects 0 to 5. With no such character on either side it only places the
// caret. m_dragging is not set here, so moving the mouse afterwards keeps the word selected.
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
    // restartBlink repaints only the viewport; the frame belongs to the outer widget and needs its
    // own update to change colour and width.
    update();
}

void ReferenceChipTextEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    // The release may go elsewhere once focus is lost, so the drag ends here.
    m_dragging = false;
    viewport()->update();
    update();
}

void ReferenceChipTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Committed text takes the same path as typing, so it is cleaned, replaces the selection and
    // can be undone.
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
    // Caret and anchor index the whole text, which is also what ImSurroundingText returns, so the
    // three must stay in the same units.
    case Qt::ImCursorPosition: return m_caret;
    case Qt::ImAnchorPosition: return m_anchor;
    case Qt::ImSurroundingText: return m_text;
    case Qt::ImCurrentSelection: return m_text.mid(std::min(m_anchor, m_caret), std::abs(m_caret - m_anchor));
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

bool ReferenceChipTextEdit::event(QEvent *event)
{
    switch (event->type()) {
    // This is the paint event of the outer widget; the viewport's own arrives at paintEvent.
    // Returning here keeps the base class from drawing its frame.
    case QEvent::Paint: paintFrame(); return true;
    case QEvent::HoverEnter:
    case QEvent::HoverLeave: update(); break;
    case QEvent::ShortcutOverride: {
        // Editing keys belong to the editor while it has focus, not to shortcuts of the window.
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as an ordinary key press. Printable keys
        // with Control or Meta are left out, so window shortcuts on them still work.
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

} // namespace qv
