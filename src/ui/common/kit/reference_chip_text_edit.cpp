// ReferenceChipTextEdit's document: its text, spans and chips, their layout in lines, and the
// geometry queries (where an offset is drawn, which offset a point falls on).
#include "ui/common/kit/reference_chip_text_edit.h"
#include "ui/common/kit/reference_chip_text_edit_shared.h"

#include "ui/common/theme/app_theme.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv {

using namespace chip_edit;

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
    // The flash time covers a whole on and off cycle, so the caret flips at half of it: 1000 ms
    // gives 500. The floor keeps the interval at 200 ms even for a flash time of 0.
    m_blink.setInterval(std::max(200, QGuiApplication::styleHints()->cursorFlashTime() / 2));
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update();
    });
    // Fills in the font, the line metrics and the first layout, which the size hints and geometry
    // queries rely on.
    setFontPixelSize(15);
}

ReferenceChipTextEdit::~ReferenceChipTextEdit() = default;

// A line is as high as the taller of text and chip band, plus the room below. The cached advances
// belong to the old font and must go before relayout measures again.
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

// A maximum below the minimum is raised to it, so (3, 2) becomes exactly 3 lines. Without a
// maximum the editor takes spare height from its layout instead of following its line count.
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

// Finds the one changed stretch between the common head and tail: "abcd" to "abXcd" has head 2 and
// tail 2, so nothing is removed and one empty entry is inserted at 2. The tail search stops at the
// head, so repeated characters are not counted twice: "aa" to "aaa" gives head 2, tail 0.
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
                // Hidden at once, because deleteLater leaves the widget in place until the event
                // loop runs.
                chip->hide();
                chip->deleteLater();
            }
        }
        // The span list is stored as the owner sent it and may be shorter than the text, hence the
        // bounds on both the removal and the insertion.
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
    // The offsets are clamped against the new text, so this has to follow the replacement above.
    const int n = int(m_text.size());
    m_anchor = std::clamp(anchor, 0, n);
    m_caret = std::clamp(caret, 0, n);
    relayout();
    viewport()->update();
}

// Existing chips are matched by key and reused, so a chip that moved or stayed keeps its widget
// and state. Chips sharing a key are handed out in text order, the first old one to the first new
// one.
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
            // Without a widget the offset has no chip and is laid out as the ordinary character in
            // the text.
            if (!chip)
                continue;
            chip->setParent(viewport());
            // Typing stays in the editor; a click still reaches the chip.
            chip->setFocusPolicy(Qt::NoFocus);
            // A child added to a parent that is already visible stays hidden until shown.
            chip->show();
        }
        chipOf[i] = chip;
    }
    // What is still in the spare lists has no place in the new text.
    for (const QList<QWidget *> &left : std::as_const(spare)) {
        for (QWidget *chip : left) {
            chip->hide();
            chip->deleteLater();
        }
    }
    // Replaced after the matching, which reads the old keys from this list.
    m_spans = spans;
    m_chipOf = std::move(chipOf);
    relayout();
    viewport()->update();
}

// The chips come in text order; pointers that are empty, or whose widget has been destroyed, are
// skipped.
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

// The width one text offset takes up. A chip counts its size hint plus a gap on both sides. Of a
// surrogate pair the high half carries the whole width and the low half has 0, so sums along a
// line stay right. Widths of single units are cached by code, while pairs are measured each time.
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
            // A line break belongs to the line it ends, with no width.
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
                // The moved word and the current element may still be too wide together, as with a
                // long word followed by a wide chip; then the element gets a line of its own
                // start.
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
    // The size hints depend on the text through the line count alone, so the parent layout is
    // troubled just when that changes.
    if (lines != m_lines) {
        m_lines = lines;
        updateGeometry();
    }
    // Must precede placeChips: a shorter range can pull the scroll value back, and the chips are
    // placed by that value.
    updateScrollRange();
    placeChips();
}

// Chips are child widgets and not painted text, so they have to be moved by hand after a layout or
// a scroll.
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

// Returns the x in text coordinates and the line number as y, not pixels. The end of a text that
// closes with a line break is the start of the line after it.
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

// The rectangle is in the editor's coordinates, hence the shift by the viewport's origin. Elements
// without width, such as line breaks, get at least 1 px. The corner points of a QRect are
// inclusive, which is why 1 is taken off right and bottom.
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

// Takes a point in viewport coordinates; points above or below the text fall on the first or last
// line. The left half of an element gives the offset before it, the right half goes on to the
// next. A hit on a low surrogate steps back, so the caret does not land inside a pair.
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
    // A surrogate pair is crossed as a whole, two units at once; nextOffset does the same
    // forwards.
    return isLowSurrogateAt(m_text, offset - 1) ? offset - 2 : offset - 1;
}

int ReferenceChipTextEdit::nextOffset(int offset) const
{
    const int n = int(m_text.size());
    if (offset >= n)
        return n;
    return isHighSurrogateAt(m_text, offset) ? offset + 2 : offset + 1;
}

// Skips separators first and then the word: in "one two", 7 goes to 4 and 4 goes to 0. wordEnd
// mirrors this, taking 3 to 7.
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

void ReferenceChipTextEdit::scrollContentsBy(int, int)
{
    placeChips();
    viewport()->update();
}

void ReferenceChipTextEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes the wrapping, and a new height the scroll range; relayout sees to both.
    relayout();
}

// With a range of 1 to 5 lines, 3 lines of text ask for 3 and 9 ask for 5, the rest being
// scrolled.
QSize ReferenceChipTextEdit::sizeHint() const
{
    const int lines = std::clamp(m_lines, m_minLines, m_maxLines.value_or(INT_MAX));
    return {280, lines * m_lineHeight + 2 * kPadY + 2 * kFrame};
}

// Without a maximum the editor may shrink to its minimum line count however long the text is; with
// one it asks for the same height as sizeHint.
QSize ReferenceChipTextEdit::minimumSizeHint() const
{
    const int lines = m_maxLines ? std::clamp(m_lines, m_minLines, *m_maxLines) : m_minLines;
    return {120, lines * m_lineHeight + 2 * kPadY + 2 * kFrame};
}

} // namespace qv
