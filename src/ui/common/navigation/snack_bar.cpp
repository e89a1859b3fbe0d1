/*
 * Floats a short message over the bottom of a navigator, as a direct child of it. The static
 * show() dismisses the bars already there, builds a new one, places it and starts a single-shot
 * timer that ends in dismiss(), as a press on the action button does. While it lives, the bar
 * filters its parent's events, to follow resizes and to come back on top when children are added.
 */
#include "ui/common/navigation/snack_bar.h"

#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace qv {

namespace {
constexpr int kMaxWidth = 560;
constexpr int kMargin = 16;

// A message floats as white text on dark grey in both themes: the light theme's inverse surface,
// the dark theme's highest container (its inverse surface is a light grey).
QColor barColour(const ColorScheme &c)
{
    return c.isDark() ? c.surfaceContainerHighest : c.inverseSurface;
}

QColor actionColour(const ColorScheme &c)
{
    return c.isDark() ? c.primary : c.inversePrimary;
}
} // namespace

SnackBar::SnackBar(QWidget *host, const QString &message, const QString &actionText, std::function<void()> action)
    : QWidget(host)
{
    setObjectName(QStringLiteral("snackBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, actionText.isEmpty() ? 16 : 8, 6);
    row->setSpacing(8);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(message);
    m_text->setWordWrap(true);
    m_text->setMinimumHeight(36);
    m_text->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; }"));
    row->addWidget(m_text, 1);
    if (!actionText.isEmpty()) {
        m_action = makeButton(actionText, ButtonVariant::Text, this);
        setSchemeStyleSheet(m_action, [](const ColorScheme &c) {
            return QStringLiteral("QPushButton { color: %1; }").arg(actionColour(c).name());
        });
        // The action runs first and the bar goes afterwards; with an empty action the button just
        // dismisses.
        connect(m_action, &QPushButton::clicked, this, [this, action] {
            if (action)
                action();
            dismiss();
        });
        row->addWidget(m_action);
    }
    host->installEventFilter(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBar::dismiss);
}

SnackBar *SnackBar::show(QWidget *context, const QString &message, const QString &actionText,
                         std::function<void()> action, int durationMs)
{
    Navigator *nav = Navigator::of(context);
    if (!nav)
        return nullptr;
    // A dismissed bar stays a child until the event loop deletes it, so a later call may find it
    // again; dismissing it twice does no harm.
    for (SnackBar *old : nav->findChildren<SnackBar *>(QString(), Qt::FindDirectChildrenOnly))
        old->dismiss();
    auto *bar = new SnackBar(nav, message, actionText, std::move(action));
    bar->place();
    // Qualified, because the static show() of this class hides QWidget::show().
    bar->QWidget::show();
    bar->raise();
    bar->m_timer.start(durationMs);
    return bar;
}

QString SnackBar::message() const
{
    return m_text->text();
}

void SnackBar::dismiss()
{
    // Deletion waits for the event loop, since this can run inside the action button's own click.
    m_timer.stop();
    hide();
    deleteLater();
}

void SnackBar::place()
{
    QWidget *host = parentWidget();
    // A host 1000 wide gives min(560, 968) = 560 at x = 220; one 400 wide gives 368 at x = 16.
    const int w = std::min(kMaxWidth, host->width() - 2 * kMargin);
    // Wrapped text grows taller in a narrow bar, so the height is worked out from the width just
    // chosen.
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
    setGeometry((host->width() - w) / 2, host->height() - h - kMargin, w, h);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::ChildAdded)
            // New routes are added above; the message stays on top of them.
            QMetaObject::invokeMethod(
                this, [this] { raise(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(barColour(currentScheme()));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace qv
