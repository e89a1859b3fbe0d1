// ReferenceChipTextEdit's painting: its frame, the characters in their colours, the wavy error
// underline, the selection, the caret and the placeholder.
#include "ui/common/kit/reference_chip_text_edit.h"
#include "ui/common/kit/reference_chip_text_edit_shared.h"

#include "ui/common/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace qv {

using namespace chip_edit;

void ReferenceChipTextEdit::paintFrame()
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus() && !m_readOnly;
    const double pen = focused ? 2.0 : 1.0;
    // The stroke is centred on its path, so the rectangle shrinks by half the pen width to keep it
    // inside the widget: a 2 pixel pen insets it by 1.
    const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.setBrush(c.isDark() ? c.surfaceContainerLow : c.surfaceContainerLowest);
    // Focus wins over hover, and the disabled colour below overrides both.
    QColor edge = focused ? c.primary : (underMouse() ? c.onSurface : c.outline);
    if (!isEnabled())
        edge = withAlpha(c.onSurface, 0.12);
    p.setPen(QPen(edge, pen));
    p.drawRoundedRect(r, kRadius, kRadius);
}

// Paints from back to front: selection, characters, underlines, caret. Positions in m_layout are
// content coordinates, so each pass adds kPadX and subtracts the scroll offset. The layout must
// already match the text, as it is indexed by character offset.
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
        // Places the top of the placeholder so that its first baseline falls where typed text
        // would have it, m_descent above the element bottom.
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
            // The band starts 2 pixels below the line's top, leaving a gap between lines. Its
            // minimum width of 4 keeps a selected element without width visible.
            p.fillRect(
                QRectF(kPadX + e.x, bottom - m_lineHeight + kBelow + 2, std::max<qreal>(e.width, 4), m_lineHeight - 2),
                band);
        }
    }

    p.setFont(m_font);
    for (int i = from; i < to; ++i) {
        // A chip is a child widget and paints itself.
        if (chipAt(i))
            continue;
        const QChar ch = m_text[i];
        if (ch == u'\n' || ch == u' ' || isLowSurrogateAt(m_text, i))
            continue;
        const Element &e = m_layout[i];
        const QColor color = i < m_spans.size() && m_spans[i].color.isValid() ? m_spans[i].color : ink;
        p.setPen(color);
        // A surrogate pair has two elements but one glyph, so both halves are drawn together at
        // the first one's position, and the second is skipped above.
        const QString glyphs = isHighSurrogateAt(m_text, i) ? m_text.mid(i, 2) : QString(ch);
        p.drawText(QPointF(kPadX + e.x, bottomOf(e.line) - m_descent), glyphs);
    }

    // Wavy underlines, one stroke per run of marked elements on a line.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.error, 1.2));
    p.setBrush(Qt::NoBrush);
    // The loop has no step of its own: an unmarked element advances i by one, and a marked run
    // jumps to its end. j always passes i, since the first element meets the inner condition.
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
        // Zigzags in steps of 2 pixels: from 12 to 18 it visits 14, 16 and 18, going up, down, up.
        // The small tolerance keeps rounding from dropping the last step.
        for (qreal x = x0 + 2; x <= x1 + 0.01; x += 2) {
            wave.lineTo(x, up ? y - 1.5 : y + 1.0);
            up = !up;
        }
        p.drawPath(wave);
        i = j;
    }

    if (hasFocus() && !m_readOnly && m_caretOn) {
        // caretRect answers in the editor's coordinates, while this painter works in the
        // viewport's, so the viewport's origin is subtracted.
        const QRect caret = caretRect(m_caret).translated(-viewport()->geometry().topLeft());
        p.fillRect(caret, c.primary);
    }
}

} // namespace qv
