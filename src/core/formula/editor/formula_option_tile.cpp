/*
 * Paints one palette entry by hand on a bare button and opens a function's help in a dialog. The
 * constructor creates the help button only for an option that carries help; resizeEvent places it,
 * and paintEvent ends the label just before it. That button is a child widget that takes its own
 * clicks, so opening the help does not insert the option. The dialog's labels show the help texts
 * as escaped rich text.
 */
#include "core/formula/editor/formula_option_tile.h"

#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kTileHeight = 36;
constexpr int kIconSize = 20;

// Help texts mark code in backticks; it is shown in the fixed-width font, everything else as
// plain text.
QString helpMarkup(const QString &text)
{
    QString out;
    bool code = false;
    // Splitting at the backticks makes the pieces alternate, plain first: "use `x` now" gives "use
    // ", "x" and " now", and only "x" is wrapped. A text that begins with a backtick yields an
    // empty first piece, so the alternation still holds.
    for (const QString &piece : text.split(QLatin1Char('`'))) {
        // Each piece is escaped before the tags go round it, so the "<" of an example like "a<b"
        // is shown and not read as markup.
        out +=
            code ? QStringLiteral("<code>") + piece.toHtmlEscaped() + QStringLiteral("</code>") : piece.toHtmlEscaped();
        code = !code;
    }
    // Rich text would fold a newline into a space. This must follow the escaping, which would
    // otherwise turn the tag into visible text.
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

QLabel *helpLabel(const QString &markup, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set explicitly, since automatic detection could take a text without tags for plain and show
    // its entities literally.
    label->setTextFormat(Qt::RichText);
    label->setText(markup);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

FormulaOptionTile::FormulaOptionTile(FormulaInputOption option, std::function<void(const FormulaInputOption &)> insert,
                                     bool asDialog, QWidget *parent)
    : QAbstractButton(parent), m_option(std::move(option)), m_insert(std::move(insert)), m_asDialog(asDialog)
{
    // Reads the member, as the parameter has been moved from.
    setText(m_option.label);
    setObjectName(QStringLiteral("formula_option"));
    setAccessibleName(m_option.label);
    setCursor(Qt::PointingHandCursor);
    // Only Tab brings the focus here; a click leaves it where it was, for instance in a text
    // input.
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint the tile when the pointer enters or leaves, which paintEvent needs for its
    // underMouse() layer.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_insert)
            m_insert(m_option);
    });
    if (m_option.help) {
        m_help = makeIconButton(icons::kHelpOutline, QStringLiteral("Help"), this);
        m_help->setObjectName(QStringLiteral("function_help_button"));
        m_help->setAccessibleName(QStringLiteral("Help for ") + m_option.label);
        m_help->setFixedSize(32, 32);
        connect(m_help, &QToolButton::clicked, this,
                [this] { runDetached(showFunctionHelp(this, *m_option.help, m_asDialog)); });
    }
}

QSize FormulaOptionTile::sizeHint() const
{
    // With the Fixed vertical policy the height is binding in a layout, while the width is only a
    // preference.
    return {240, kTileHeight};
}

void FormulaOptionTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Keeps the button 4 from the right edge and centred: in a tile of 240 by 36 it stands at x
    // 204, y 2.
    if (m_help)
        m_help->move(width() - m_help->width() - 4, (height() - m_help->height()) / 2);
}

void FormulaOptionTile::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown() || hasFocus()) {
        QColor layer = c.onSurface;
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(layer);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setPen(c.onSurfaceVariant);
    p.setFont(iconFont(kIconSize));
    p.drawText(QRect(12, 0, kIconSize, height()), Qt::AlignCenter, icons::glyph(m_option.icon));
    p.setPen(c.onSurface);
    p.setFont(appFont(14));
    // The label starts at 12 + 20 + 14 = 46. In a tile 240 wide it ends at 200 before a help
    // button at 204, leaving 154, or at 228 without one, leaving 182; a longer label is elided.
    const int right = m_help ? m_help->x() - 4 : width() - 12;
    const QRect textRect(12 + kIconSize + 14, 0, right - (12 + kIconSize + 14), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(appFont(14)).elidedText(m_option.label, Qt::ElideRight, textRect.width()));
}

// The help is taken by value because the coroutine is suspended while the dialog is open, when a
// reference into a tile could dangle.
QCoro::Task<void> showFunctionHelp(QWidget *context, FunctionHelp help, bool asDialog)
{
    AppDialogOptions options;
    options.width = 400;
    options.maxHeight = 450;
    options.showActions = false;
    options.fillHeight = false;
    // Named, not temporaries of the co_await: g++ 12 destroys those twice.
    DialogBuilder builder = [help](QWidget *, const Rebuild &) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("function_help"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(helpLabel(helpMarkup(help.help), body));
        column->addWidget(helpLabel(QStringLiteral("Example input: ") + helpMarkup(help.example), body));
        column->addWidget(helpLabel(QStringLiteral("Example output: ") + helpMarkup(help.exampleResult), body));
        // Takes up spare height, so that the labels stay together at the top.
        column->addStretch(1);
        return body;
    };
    QCoro::Task<QVariant> shown = showAppDialog(std::move(builder), context, asDialog, options);
    co_await std::move(shown);
}

} // namespace qv
