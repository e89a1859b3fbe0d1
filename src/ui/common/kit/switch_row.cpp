/*
 * Wraps a ToggleSwitch in a row whose words act as part of it. The labels let mouse events
 * through, so the row itself sees the press and release and turns them into a click on the switch.
 * State lives in the switch alone: its toggled signal is passed on as the row's own, and an event
 * filter on it keeps the labels and the cursor in step with its enabled state.
 */
#include "ui/common/kit/switch_row.h"

#include "ui/common/kit/toggle_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qv {

SwitchRow::SwitchRow(const QString &title, const QString &subtitle, QWidget *parent, const char *titleStyle)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_words(new QVBoxLayout), m_title(new QLabel(title, this)),
      m_toggle(new ToggleSwitch(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_words->setContentsMargins(0, 0, 0, 0);
    m_words->setSpacing(2);
    m_title->setProperty("textStyle", QString::fromLatin1(titleStyle));
    takeWords(m_title);
    m_words->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        m_subtitle = new QLabel(subtitle, this);
        m_subtitle->setProperty("textStyle", QStringLiteral("caption"));
        takeWords(m_subtitle);
        m_words->addWidget(m_subtitle);
    }
    m_row->addLayout(m_words, 1);
    m_row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_toggle->setAccessibleName(title);
    m_toggle->installEventFilter(this);
    connect(m_toggle, &ToggleSwitch::toggled, this, &SwitchRow::toggled);
    followEnabled();
}

SwitchRow *SwitchRow::withKey(const QString &key)
{
    m_toggle->setObjectName(key);
    return this;
}

SwitchRow *SwitchRow::withAccessibleName(const QString &name)
{
    m_toggle->setAccessibleName(name);
    return this;
}

SwitchRow *SwitchRow::checked(bool on)
{
    // Silences the switch, and with it the row's toggled signal, which is only forwarded from
    // there.
    const QSignalBlocker quiet(m_toggle);
    m_toggle->setChecked(on);
    return this;
}

// Inserting right before the switch keeps several details in the order they were added. Only
// labels join the words; another widget keeps its own mouse handling and enabled state. m_details
// holds plain pointers that followEnabled uses, so a detail label must live as long as the row.
void SwitchRow::addDetail(QWidget *widget)
{
    widget->setParent(this);
    m_row->insertWidget(m_row->indexOf(m_toggle), widget, 0, Qt::AlignVCenter);
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        takeWords(label);
        m_details.append(label);
        label->setEnabled(m_toggle->isEnabled());
    }
}

void SwitchRow::addLeading(QWidget *widget)
{
    widget->setParent(this);
    // Index 0 puts a later leading widget before an earlier one.
    m_row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void SwitchRow::takeWords(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The row takes the clicks on its words.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SwitchRow::followEnabled()
{
    const bool on = m_toggle->isEnabled();
    m_title->setEnabled(on);
    if (m_subtitle)
        m_subtitle->setEnabled(on);
    for (QLabel *label : std::as_const(m_details))
        label->setEnabled(on);
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

bool SwitchRow::eventFilter(QObject *watched, QEvent *event)
{
    // Also arrives when the switch is disabled through a parent, so the words follow that too.
    if (watched == m_toggle && event->type() == QEvent::EnabledChange)
        followEnabled();
    return QWidget::eventFilter(watched, event);
}

bool SwitchRow::event(QEvent *event)
{
    // The pointer over the words lights the switch up as the pointer over the switch does.
    if (event->type() == QEvent::Enter)
        m_toggle->setHighlighted(true);
    else if (event->type() == QEvent::Leave)
        m_toggle->setHighlighted(false);
    return QWidget::event(event);
}

void SwitchRow::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on an enabled switch arms the click; any other press is left to the
    // parent.
    m_pressed = event->button() == Qt::LeftButton && m_toggle->isEnabled();
    event->setAccepted(m_pressed);
}

void SwitchRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a quick pair toggles again.
    mousePressEvent(event);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The switch may have been disabled since the press, and a pointer dragged off the row before
    // release cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && m_toggle->isEnabled()
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->setAccepted(click);
    if (!click)
        return;
    m_toggle->setFocus(Qt::MouseFocusReason);
    // Last: what the switch sets off may rebuild the screen this row is on.
    m_toggle->click();
}

} // namespace qv
