/*
 * Draws one date token as a small outlined chip and lets the user swap it for another token of its
 * group. A click runs chooseVariant as a detached coroutine, which shows the group's entries in a
 * dialog and passes the chosen entry's token to the callback. The chip does not change its own
 * label or group.
 */
#include "core/formula/editor/date_token_chip.h"

#include "core/formula/editor/choice_list.h"
#include "platform/channel/detached_task.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"

#include <QPainter>
#include <QPointer>

namespace qv {

namespace {
constexpr int kHeight = 22;
constexpr int kPadding = 6;
} // namespace

DateTokenChip::DateTokenChip(const QString &label, DateFormatTokenGroup group,
                             std::function<void(const QString &)> onChosen, QWidget *parent)
    : QAbstractButton(parent), m_group(std::move(group)), m_onChosen(std::move(onChosen))
{
    setText(label);
    setObjectName(QStringLiteral("date_token_chip"));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { runDetached(chooseVariant()); });
}

QSize DateTokenChip::sizeHint() const
{
    const QFontMetrics fm(appFont(13, QFont::Medium));
    // The same font as in paintEvent, so the measured width fits the drawn text.
    return {kPadding + fm.horizontalAdvance(text()) + kPadding, kHeight};
}

void DateTokenChip::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = c.tertiary;
    fill.setAlphaF(isDown() ? 0.18f : (underMouse() ? 0.12f : 0.06f));
    p.setPen(QPen(c.tertiary, 1));
    p.setBrush(fill);
    // The half-pixel inset centres the 1 px outline on whole pixels; on the bare rect half of it
    // would fall outside the widget and be cut.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setFont(appFont(13, QFont::Medium));
    p.setPen(c.onSurface);
    p.drawText(rect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter, text());
}

QCoro::Task<void> DateTokenChip::chooseVariant()
{
    QPointer<DateTokenChip> self(this);
    AppDialogOptions options;
    options.width = 400;
    options.maxHeight = 400;
    options.showActions = false;
    // The dialog works on this copy, so its list and indexes hold even if the chip is deleted
    // while it is open.
    const DateFormatTokenGroup group = m_group;
    const Navigator *nav = Navigator::of(this);
    const int listHeight = nav ? int(nav->height() * 0.85) : 400;
    // Named, not temporaries of the co_await: g++ 12 destroys those twice.
    DialogBuilder builder = [self, group, listHeight](QWidget *context, const Rebuild &) -> QWidget * {
        QStringList entries;
        for (int i = 0; i < group.entries.size(); ++i)
            entries << QStringLiteral("%1. %2").arg(i + 1).arg(group.entries[i].helpText);
        // Row i of the list is entry i of the group, so the index leads straight to the token; the
        // number shown is i + 1.
        const auto chosen = [self, group](int i) {
            if (self && self->m_onChosen)
                self->m_onChosen(group.entries[i].token);
        };
        return makeChoiceList(context, entries, QStringLiteral("date_token_variants"),
                              QStringLiteral("date_token_variant"), chosen, listHeight);
    };
    QCoro::Task<QVariant> shown = showAppDialog(std::move(builder), this, true, options);
    co_await std::move(shown);
}

} // namespace qv
