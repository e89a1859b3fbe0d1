/*
 * Lays out and paints the rounded card of a modal as one column: a title label, a holder for the
 * content and a row of actions. The title and the row start hidden and show once they are given
 * something. The size limits are kept in members and applied again whenever the content changes,
 * so setContent() and the size setters can be called in any order.
 */
#include "ui/common/navigation/dialog_card.h"

#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv {

namespace {
constexpr int kPadding = 24;
} // namespace

DialogCard::DialogCard(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, 18);
    m_layout->setSpacing(16);
    m_title = new QLabel(this);
    m_title->setProperty("textStyle", QStringLiteral("headline"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->hide();
    m_layout->addWidget(m_title);
    m_actions = new QWidget(this);
    m_actionRow = new QHBoxLayout(m_actions);
    m_actionRow->setContentsMargins(0, 0, -8, 0);
    m_actionRow->setSpacing(8);
    // The leading stretch pushes every action added after it to the right.
    m_actionRow->addStretch(1);
    m_actions->hide();
    m_layout->addWidget(m_actions);
}

void DialogCard::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void DialogCard::setContent(QWidget *content, bool scrollable)
{
    if (m_holder) {
        m_layout->removeWidget(m_holder);
        // Deleted later, so that a signal from a widget inside the old content may replace it.
        m_holder->deleteLater();
    }
    m_content = content;
    if (scrollable)
        m_holder = new FitScrollArea(content, this);
    else
        m_holder = content;
    m_holder->setParent(this);
    // The title is at index 0 and the action row last, so index 1 puts the content between them.
    m_layout->insertWidget(1, m_holder, 1);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_holder->show();
    applyConstraints();
}

void DialogCard::setContentWidth(int width)
{
    m_contentWidth = width;
    applyConstraints();
}

void DialogCard::setContentMaxHeight(int height)
{
    m_contentMaxHeight = height;
    applyConstraints();
}

void DialogCard::setPadding(int padding)
{
    // The bottom margin is capped at 18: a padding of 24 gives 18 there, one of 10 gives 10.
    m_layout->setContentsMargins(padding, padding, padding, std::min(padding, 18));
}

void DialogCard::applyConstraints()
{
    if (!m_holder)
        return;
    if (m_contentWidth >= 0) {
        m_holder->setFixedWidth(m_contentWidth);
        // Content inside a scroll area gets the same width, but the height limit goes to the
        // holder alone, so taller content scrolls.
        if (m_holder != m_content && m_content)
            m_content->setFixedWidth(m_contentWidth);
    }
    if (m_contentMaxHeight >= 0)
        m_holder->setMaximumHeight(m_contentMaxHeight);
}

void DialogCard::addAction(QWidget *action)
{
    m_actionRow->addWidget(action);
    m_actions->show();
}

void DialogCard::addActionSpace()
{
    m_actionRow->addSpacing(64);
    m_actions->show();
}

void DialogCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kDialogCardRadius, kDialogCardRadius);
    p.fillPath(path, currentScheme().surfaceContainerHigh);
}

void DialogCard::mousePressEvent(QMouseEvent *event)
{
    // A click on the card itself is not a click on the dimmed area behind it.
    event->accept();
}

} // namespace qv
