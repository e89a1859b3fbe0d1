#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

namespace qv {

// A text editor that draws one inline element per character (UTF-16 code unit) of its text, from
// a list of spans its owner hands it: the character in a colour, optionally underlined with a wavy
// red line, or a chip widget standing in for the character (a reference to a column, a variable or
// a date token). Caret and selection offsets are text offsets, since every character is exactly one
// element. Chips are real child widgets, so a click on a chip reaches the chip. Lines wrap at
// spaces; the editor is as high as its lines within a range and scrolls beyond it.
//
// The owner sends new spans after each change of the text; characters without a span are drawn
// plainly until it does.
class ReferenceChipTextEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Span {
        QColor color; // invalid: the text colour
        bool errorUnderline = false;
        // A chip in place of the character. An equal key of the previous span list keeps its chip
        // widget (the n-th chip of a key takes the n-th widget of that key), so a rebuild does not
        // make the chips anew; a chip whose look changed needs a key of its own.
        QString chipKey;
        std::function<QWidget *()> makeChip;

        bool isChip() const { return static_cast<bool>(makeChip); }
    };

    explicit ReferenceChipTextEdit(QWidget *parent = nullptr);
    ~ReferenceChipTextEdit() override;

    const QString &text() const { return m_text; }
    // The selection: the anchor stays where it began, the caret moves; equal when none.
    int anchorPosition() const { return m_anchor; }
    int cursorPosition() const { return m_caret; }
    bool hasSelection() const { return m_anchor != m_caret; }
    // Replaces text and selection (offsets clamped to the text) without userChanged.
    void setTextAndSelection(const QString &text, int anchor, int caret);
    void setCursorPosition(int offset) { setTextAndSelection(m_text, offset, offset); }

    void setSpans(const QList<Span> &spans);
    const QList<Span> &spans() const { return m_spans; }

    void setPlaceholderText(const QString &text);
    const QString &placeholderText() const { return m_placeholder; }
    // The editor is as high as its lines, at least `minLines` and at most `maxLines`, past which it
    // scrolls; without a maximum it grows with its text and fills the height it is given.
    void setLineRange(int minLines, std::optional<int> maxLines);
    // Return inserts a line break; otherwise it goes to the parent (a dialog's default action).
    void setAcceptLineBreaks(bool accept) { m_lineBreaks = accept; }
    void setFontPixelSize(int pixels);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // Inserts `text` in place of the selection, as typing does (userChanged follows).
    void insertText(const QString &text);

    // Where character `offset` is drawn, in this widget's coordinates; empty when out of range.
    QRect elementRect(int offset) const;
    // The caret's rectangle before character `offset` (at the end for the text's length).
    QRect caretRect(int offset) const;
    // The chip that stands for character `offset`, or nullptr.
    QWidget *chipAt(int offset) const;
    QList<QWidget *> chips() const;
    int lineCount() const;
    int lineHeight() const { return m_lineHeight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // The user changed the text, the caret or the selection (keys, mouse, clipboard, undo).
    void userChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Element {
        qreal x = 0;
        qreal width = 0;
        int line = 0;
    };
    struct UndoState {
        QString text;
        int anchor = 0;
        int caret = 0;
    };

    void relayout();
    void placeChips();
    void updateScrollRange();
    void ensureCaretVisible();
    void paintFrame();
    qreal advance(int index) const;
    int offsetAt(QPointF viewportPos) const;
    QPointF caretPoint(int offset) const; // content coordinates of the caret's line top-left
    int lineTop(int line) const;
    int wordStart(int offset) const;
    int wordEnd(int offset) const;
    int previousOffset(int offset) const;
    int nextOffset(int offset) const;
    int lineStartOffset(int line) const;
    int lineEndOffset(int line) const;
    void moveCaret(int offset, bool select);
    // An edit by the user: `text` replaces [from, to); the caret lands after it.
    void replaceRange(int from, int to, const QString &text, bool typing);
    void removeSelectionOr(int from, int to);
    void pushUndo(bool typing);
    void restore(const UndoState &state);
    void finishUserAction(const UndoState &before);
    void restartBlink();

    QString m_text;
    QList<Span> m_spans;
    QList<QPointer<QWidget>> m_chipOf; // per character, the chip standing for it
    QList<Element> m_layout;
    int m_lines = 1;
    int m_anchor = 0;
    int m_caret = 0;
    QString m_placeholder;
    int m_minLines = 1;
    std::optional<int> m_maxLines = 1;
    bool m_lineBreaks = false;
    bool m_readOnly = false;
    int m_fontPixels = 15;
    QFont m_font;
    qreal m_ascent = 0;
    qreal m_descent = 0;
    int m_lineHeight = 28;
    mutable QHash<char16_t, qreal> m_advances;
    qreal m_preferredX = -1; // kept while moving up and down
    bool m_dragging = false;
    bool m_caretOn = true;
    QTimer m_blink;
    QList<UndoState> m_undo;
    QList<UndoState> m_redo;
    bool m_lastWasTyping = false;
};

} // namespace qv
