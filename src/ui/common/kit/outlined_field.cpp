/*
 * Paints an outlined box, a floating label, an icon and a support line around a frameless
 * QLineEdit that does the editing. The edit's text changes reach the field by signal, its focus
 * and hover changes through an event filter, and both lead to a repaint. The support line adds to
 * the height, so its setters also ask for a new layout. The error shown comes either from
 * setErrorText or from a refused paste, which sets the earlier error aside until the text next
 * changes.
 */
#include "ui/common/kit/outlined_field.h"

#include <QResizeEvent>

#include <algorithm>

#include "ui/common/theme/app_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace qv {

namespace {
constexpr int kTop = 8; // the box's top edge, where the label sits
constexpr int kBoxHeight = 52;
constexpr int kSupport = 20; // helper text line under the box
constexpr double kRadius = 8;
constexpr int kIconSize = 20; // the leading icon
} // namespace

OutlinedField::OutlinedField(const QString &label, QWidget *parent) : QWidget(parent), m_label(label)
{
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("outlinedFieldEdit"));
    m_edit->setFrame(false);
    // The focus and hover states are named too, so that a wider style sheet's borders for them do
    // not appear inside the painted box.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit, QLineEdit:focus, QLineEdit:hover { border: none; background: "
                                         "transparent; padding: 0px; min-height: 0px; }"));
    m_edit->installEventFilter(this);
    m_edit->setAttribute(Qt::WA_Hover);
    setFocusProxy(m_edit);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        // With error A showing, a refused paste shows its message, and the next change of text
        // brings A back. The saved text is copied out first, because reset destroys it.
        if (m_errorBeforeRefusal) {
            const QString before = *m_errorBeforeRefusal;
            m_errorBeforeRefusal.reset();
            showError(before);
        }
        update();
    });
    connect(m_edit, &QLineEdit::inputRejected, this, &OutlinedField::onInputRejected);
}

void OutlinedField::setRefusedPasteMessage(const QString &message)
{
    m_refusedPasteMessage = message;
}

void OutlinedField::onInputRejected()
{
    if (m_refusedPasteMessage.isEmpty() || m_keyTyped)
        return;
    // Saved at the first refusal alone: a second refused paste in a row would otherwise store the
    // refusal message as the error to bring back.
    if (!m_errorBeforeRefusal)
        m_errorBeforeRefusal = m_error;
    showError(m_refusedPasteMessage);
}

QString OutlinedField::text() const
{
    return m_edit->text();
}

void OutlinedField::setText(const QString &text)
{
    m_edit->setText(text);
}

void OutlinedField::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void OutlinedField::setHelperText(const QString &text)
{
    m_helper = text;
    updateGeometry();
    update();
}

void OutlinedField::setErrorText(const QString &text)
{
    // A newly set error replaces the saved one as well, so the next text change cannot bring an
    // outdated error back.
    m_errorBeforeRefusal.reset();
    showError(text);
}

void OutlinedField::showError(const QString &text)
{
    m_error = text;
    updateGeometry();
    update();
}

void OutlinedField::setSupportLines(int lines)
{
    m_supportLines = std::max(1, lines);
    updateGeometry();
    update();
}

// With up to 3 lines allowed and a line spacing of 15 px, a text wrapping onto 2 lines takes 20 +
// 15 = 35 px and one of 5 lines is held at 50. The 32 px taken off the width are the two 16 px
// side margins used in painting.
int OutlinedField::supportHeight() const
{
    // The line under the box is there only while it has something to say.
    const QString support = m_error.isEmpty() ? m_helper : m_error;
    if (support.isEmpty())
        return 0;
    if (m_supportLines == 1)
        return kSupport;
    const QFontMetrics fm(appFont(12));
    const int textWidth = std::max(80, (width() > 0 ? width() : 280) - 32);
    const int lines =
        fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, support).height() / fm.lineSpacing();
    return kSupport + (std::clamp(lines, 1, m_supportLines) - 1) * fm.lineSpacing();
}

QSize OutlinedField::sizeHint() const
{
    return {280, kTop + kBoxHeight + supportHeight()};
}

QSize OutlinedField::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

QRectF OutlinedField::box() const
{
    return QRectF(0.5, kTop + 0.5, width() - 1.0, kBoxHeight - 1.0);
}

void OutlinedField::setLeadingIcon(char16_t glyph)
{
    m_leadingIcon = glyph;
    placeEdit();
    update();
}

void OutlinedField::setTrailingWidget(QWidget *widget)
{
    // Deletion waits for the event loop, so a trailing widget can be replaced from within its own
    // signal. Passing the same widget again keeps it and just places it anew.
    if (m_trailing && m_trailing != widget)
        m_trailing->deleteLater();
    m_trailing = widget;
    if (m_trailing && m_trailing->parentWidget() != this)
        m_trailing->setParent(this);
    placeEdit();
}

// The edit starts at 16 px, or at 44 behind a leading icon. A 40 x 40 trailing widget in a 280 px
// field sits at x 234, y 14 and reserves 50 px, which leaves 214 for an edit without an icon. A
// hidden one takes no room.
void OutlinedField::placeEdit()
{
    const int left = m_leadingIcon ? 16 + kIconSize + 8 : 16;
    int right = 16;
    if (m_trailing && !m_trailing->isHidden()) {
        const QSize s =
            m_trailing->sizeHint().expandedTo(m_trailing->minimumSize()).boundedTo(m_trailing->maximumSize());
        m_trailing->setGeometry(width() - 6 - s.width(), kTop + (kBoxHeight - s.height()) / 2, s.width(), s.height());
        right = 6 + s.width() + 4;
    }
    m_edit->setGeometry(left, kTop + 8, width() - left - right, kBoxHeight - 16);
}

void OutlinedField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeEdit();
    // A wrapped support text is as high as the new width needs.
    if (m_supportLines > 1 && event->oldSize().width() != width())
        updateGeometry();
}

bool OutlinedField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        // A refusal that follows a typed key is that key's; any other is a paste (keys, menu or
        // middle button) or an insertion of the program's.
        m_keyTyped =
            event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste);
        // The edit receives these events, but the box whose edge colour depends on them is painted
        // by this widget.
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: update(); break;
        case QEvent::HoverEnter:
            m_hover = true;
            update();
            break;
        case QEvent::HoverLeave:
            m_hover = false;
            update();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OutlinedField::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    const bool error = !m_error.isEmpty();
    // A placeholder also lifts the label, since a resting label would be drawn over it.
    const bool floated = focused || !m_edit->text().isEmpty() || !m_edit->placeholderText().isEmpty();
    // Error outranks focus, and focus outranks hover; a disabled field overrides them with a faint
    // edge.
    QColor edge = error ? c.error : (focused ? c.primary : (m_hover ? c.onSurface : c.outline));
    if (!isEnabled())
        edge = QColor(c.onSurface.red(), c.onSurface.green(), c.onSurface.blue(), 31);
    // The thicker pen is inset by another half pixel, so it grows inwards: both widths share the
    // same outer edge and the 2 px line is not cut off at the widget's sides.
    const double penWidth = (focused || error) ? 2.0 : 1.0;
    const QRectF r =
        box().adjusted(penWidth / 2 - 0.5, penWidth / 2 - 0.5, -(penWidth / 2 - 0.5), -(penWidth / 2 - 0.5));

    const QFont small = appFont(12, QFont::Medium);
    const QFontMetricsF fm(small);
    // The clip that opens the gap must end before the label is drawn, as the label sits in that
    // very gap.
    p.save();
    if (floated && !m_label.isEmpty()) {
        // Leave a gap in the top edge for the label.
        const QRectF gap(12, r.top() - 4, fm.horizontalAdvance(m_label) + 8, 8);
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath hole;
        hole.addRect(gap);
        p.setClipPath(clip.subtracted(hole));
    }
    p.setPen(QPen(edge, penWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, kRadius, kRadius);
    p.restore();

    if (!m_label.isEmpty()) {
        if (floated) {
            p.setFont(small);
            p.setPen(error ? c.error : (focused ? c.primary : c.onSurfaceVariant));
            // A band 16 px high centres the label on the box's top edge at 8 px. It starts 4 px
            // inside the gap, which is 8 px wider than the text.
            p.drawText(QRectF(16, 0, width() - 32, 2 * kTop), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        } else {
            p.setFont(appFont(14));
            p.setPen(c.onSurfaceVariant);
            const int x = m_edit->geometry().left();
            p.drawText(QRectF(x, kTop, width() - x - 16, kBoxHeight), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        }
    }
    if (m_leadingIcon) {
        p.setFont(iconFont(kIconSize));
        p.setPen(c.onSurfaceVariant);
        p.drawText(QRectF(16, kTop, kIconSize, kBoxHeight), Qt::AlignCenter, QString(QChar(m_leadingIcon)));
    }
    const QString support = error ? m_error : m_helper;
    if (!support.isEmpty()) {
        p.setFont(appFont(12));
        p.setPen(error ? c.error : c.onSurfaceVariant);
        const int flags =
            m_supportLines > 1 ? Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap : Qt::AlignVCenter | Qt::AlignLeft;
        const double top = kTop + kBoxHeight + (m_supportLines > 1 ? 4 : 2);
        p.drawText(QRectF(16, top, width() - 32, supportHeight() - 2), flags, support);
    }
}

} // namespace qv
