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

ClampedLabel::ClampedLabel(QString text, int maxLines, QWidget *parent)
    : QLabel(parent), m_full(std::move(text)), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    // The painted lines are the text; QLabel keeps it for accessibility and tests.
    setText(m_full);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

const QStringList &ClampedLabel::linesAt(int width) const
{
    if (width != m_linesWidth) {
        m_lines = layOutLines(width);
        m_linesWidth = width;
    }
    return m_lines;
}

void ClampedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_linesWidth = -1;
    QLabel::changeEvent(event);
}

QStringList ClampedLabel::layOutLines(int width) const
{
    QStringList lines;
    if (width <= 0)
        return lines;
    const QFontMetrics fm(font());
    // A character takes at least a pixel of a line (the few that take none can only make the
    // last line end sooner), so the lines shown never need more of the text than this: a
    // description of megabytes costs what its lines show.
    const qsizetype budget = qsizetype(m_maxLines) * (qsizetype(width) + 1);
    const qsizetype size = m_full.size();
    for (qsizetype from = 0; from <= size && lines.size() < m_maxLines;) {
        qsizetype end = m_full.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = size;
        const bool cut = end - from > budget;
        qsizetype take = cut ? budget : end - from;
        // Never half a surrogate pair.
        if (cut && take > 0 && m_full.at(from + take - 1).isHighSurrogate())
            --take;
        const QString paragraph = m_full.mid(from, take);
        const bool more = cut || end < size;
        QTextLayout layout(paragraph, font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (lines.size() == m_maxLines - 1) {
                // The last line shown takes the rest of the text, cut at the width.
                QString rest = paragraph.mid(line.textStart());
                if (more)
                    rest += QStringLiteral(" ") + QChar(0x2026);
                lines << fm.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        from = end + 1;
    }
    return lines;
}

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

QSize ClampedLabel::minimumSizeHint() const
{
    return QSize(40, fontMetrics().lineSpacing());
}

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
        fields.trailing->setParent(this);
        row->addWidget(fields.trailing, 0, Qt::AlignVCenter);
    }
}

void PipelineTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace qv
