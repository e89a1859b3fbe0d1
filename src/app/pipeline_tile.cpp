/*
 * Draws one pipeline as a row: an error mark if it is invalid, its name, a description cut to a
 * number of lines, and a widget at the end such as a set of buttons. The label for the description
 * breaks its text itself in linesAt(), which both its height and its painting use, so the two
 * agree for the same width and font. The tile reads its fields once in the constructor, paints the
 * selected or hovered background under its children and turns a left click into a signal.
 */
#include "app/pipeline_tile.h"

#include "app/editor/editor_widgets.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace qv {

// A limit of zero or less becomes 1, as linesAt() counts on at least one line.
ClampedLabel::ClampedLabel(QString text, int maxLines, QWidget *parent)
    : QLabel(parent), m_full(std::move(text)), m_maxLines(std::max(1, maxLines))
{
    // Keeps typed markup such as "<b>" as text; QLabel would otherwise detect it as rich text.
    setTextFormat(Qt::PlainText);
    // The painted lines are the text; QLabel keeps it for accessibility and tests.
    setText(m_full);
    // The width hint is ignored, so a long description can't widen the row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// Wraps paragraph by paragraph until the limit is reached. With a limit of 2, the first wrapped
// line is added as it is, and the second takes all the rest of its paragraph, elided to the width.
// A width of zero or less gives no lines.
QStringList ClampedLabel::linesAt(int width) const
{
    QStringList lines;
    if (width <= 0)
        return lines;
    const QFontMetrics fm(font());
    const QStringList paragraphs = m_full.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size() && lines.size() < m_maxLines; ++p) {
        QTextLayout layout(paragraphs[p], font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // textLength() is known only after the width has broken the line.
            line.setLineWidth(width);
            if (lines.size() == m_maxLines - 1) {
                // The last line shown takes the rest of the text, cut at the width.
                QString rest = paragraphs[p].mid(line.textStart());
                const bool more = p + 1 < paragraphs.size();
                // Marks paragraphs that are left out even when this one fits: "a", "b" and "c" on
                // separate lines with a limit of 2 give "a" and "b …".
                if (more)
                    rest += QStringLiteral(" ") + QChar(0x2026);
                lines << fm.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            // Drops the space left at the point of the wrap.
            lines << paragraphs[p].mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

// An empty result still counts as one line. Three lines at a spacing of 17 without margins give
// 51.
int ClampedLabel::heightForWidth(int width) const
{
    const int count =
        std::max<int>(1, int(linesAt(width - contentsMargins().left() - contentsMargins().right()).size()));
    return count * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize ClampedLabel::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return QSize(w, heightForWidth(w));
}

// One line high, so a layout may squeeze the label below its full text.
QSize ClampedLabel::minimumSizeHint() const
{
    return QSize(40, fontMetrics().lineSpacing());
}

// QLabel's own painting is not called, as it would draw the full text over these lines.
void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    int y = area.top();
    const int spacing = fontMetrics().lineSpacing();
    for (const QString &line : linesAt(area.width())) {
        p.drawText(QRect(area.left(), y, area.width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += spacing;
    }
}

// Leaves the selection and the padding for the caller to set.
PipelineTile::Fields PipelineTile::Fields::of(const Pipeline &pipeline, int descriptionLines, bool valid,
                                              QWidget *trailing)
{
    Fields f;
    f.key = pipeline.id;
    f.name = pipeline.name;
    f.description = pipeline.description;
    f.descriptionLines = descriptionLines;
    f.valid = valid;
    f.trailing = trailing;
    return f;
}

PipelineTile::PipelineTile(Fields fields, QWidget *parent) : QWidget(parent), m_selected(fields.selected)
{
    setObjectName(fields.key);
    setAccessibleName(fields.name);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(fields.padding);
    row->setSpacing(16);
    if (!fields.valid) {
        auto *icon = new QLabel(icons::glyph(icons::kError), this);
        icon->setObjectName(QStringLiteral("pipeline_invalid"));
        icon->setToolTip(QStringLiteral("This pipeline has errors"));
        icon->setFont(iconFont(24));
        setSchemeStyleSheet(icon, [](const ColorScheme &c) { return QStringLiteral("QLabel { color: %1; }").arg(c.error.name()); });
        m_error = icon;
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *title = new ElidedLabel(fields.name, this);
    title->setObjectName(QStringLiteral("pipeline_name"));
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 700; }"));
    m_title = title;
    column->addWidget(title);
    // An empty description gets no label, so it takes up no height.
    if (!fields.description.isEmpty()) {
        auto *subtitle = new ClampedLabel(fields.description, fields.descriptionLines, this);
        subtitle->setObjectName(QStringLiteral("pipeline_description"));
        subtitle->setProperty("textStyle", QStringLiteral("caption"));
        setSchemeStyleSheet(subtitle, [](const ColorScheme &c) {
            return QStringLiteral("QLabel { font-size: 14px; color: %1; }").arg(c.onSurfaceVariant.name());
        });
        m_subtitle = subtitle;
        column->addWidget(subtitle);
    }
    row->addLayout(column, 1);
    if (fields.trailing) {
        // The tile becomes the owner and deletes the widget with itself.
        fields.trailing->setParent(this);
        row->addWidget(fields.trailing, 0, Qt::AlignVCenter);
    }
}

void PipelineTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Selection wins over hover. The alphas of 20 and 10 out of 255 tint the row by about 8% and
    // 4%.
    if (m_selected)
        p.fillRect(rect(), QColor(0x21, 0x96, 0xF3, 20));
    else if (m_hover)
        p.fillRect(rect(),
                   QColor(currentScheme().onSurface.red(), currentScheme().onSurface.green(),
                          currentScheme().onSurface.blue(), 10));
}

void PipelineTile::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    // The flag has no effect until paintEvent() runs again.
    update();
    QWidget::enterEvent(event);
}

void PipelineTile::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void PipelineTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The pressed widget keeps receiving the mouse, so a release can arrive from outside the tile;
    // dragging away before letting go cancels the click. The base class is called after the
    // signal, so a slot must not delete the tile directly.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace qv
