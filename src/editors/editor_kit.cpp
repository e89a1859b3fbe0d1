/*
 * Builds the small widgets that the editors and pickers are put together from, and empties the
 * layouts that hold them. Each builder gives the new widget the caller's parent, sets its starting
 * state and then connects the caller's callback with the built widget or a child of it as context,
 * so the callback goes when the widget goes. Editors redraw by clearing their layout and building
 * again, often from inside a callback of a widget being cleared. That works because
 * clearEditorLayout defers the deletion of widgets.
 */
#include "editors/editor_kit.h"

#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace qv {

QLabel *editorText(const QString &text, QWidget *parent, const char *style)
{
    auto *label = new QLabel(text, parent);
    // Titles and column names come from the user's data: with the default automatic format, text
    // such as "<b>x</b>" would be rendered as markup instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setProperty("textStyle", QString::fromLatin1(style));
    return label;
}

void clearEditorLayout(QLayout *layout)
{
    // Taking index 0 shifts the rest down, so the loop ends with a null item when the layout is
    // empty. takeAt hands the item over to the caller, which is why it is deleted below.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater acts only once control is back in the event loop; without hiding, the
            // old widget would stay visible among its replacements until then.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // A nested layout is its own layout item, so it has to be emptied first: the delete
            // below destroys the layout but would leave its widgets on the parent.
            clearEditorLayout(inner);
        }
        delete item;
    }
}

QWidget *labeledMenu(const QString &label, const QString &key, const QStringList &entries, int current,
                     std::function<void(int)> chosen, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!label.isEmpty())
        column->addWidget(editorText(label, box, "label"));
    auto *menu = new QComboBox(box);
    menu->setObjectName(key);
    menu->setAccessibleName(label);
    menu->addItems(entries);
    // Has to follow addItems, which makes the first entry current in an empty box; -1 then clears
    // that choice again.
    menu->setCurrentIndex(current);
    // activated is sent for user choices only, so setting the index above never reaches `chosen`.
    QObject::connect(menu, &QComboBox::activated, box, [chosen = std::move(chosen)](int index) {
        if (index >= 0 && chosen)
            chosen(index);
    });
    column->addWidget(menu);
    return box;
}

QWidget *editorListRow(const QString &key, const QString &title, bool titleRed, const QString &subtitle,
                       bool subtitleRed, std::function<void()> onTap, std::function<void()> onDelete, bool outlined,
                       QWidget *parent)
{
    auto *card = new Card(outlined ? Card::Style::Outlined : Card::Style::Filled, parent);
    card->setObjectName(key);
    card->setAccessibleName(title);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(6, 2, 0, 2);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *head = editorText(title, card, "titleMedium");
    if (titleRed)
        setSchemeStyleSheet(head, [](const ColorScheme &c) { return QStringLiteral("color: %1;").arg(c.error.name()); });
    head->setObjectName(QStringLiteral("row_title"));
    head->setWordWrap(true);
    texts->addWidget(head);
    if (!subtitle.isEmpty()) {
        auto *sub = editorText(subtitle, card, subtitleRed ? "error" : "caption");
        sub->setObjectName(QStringLiteral("row_subtitle"));
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (onDelete) {
        auto *remove = makeIconButton(icons::kDelete, QStringLiteral("Delete"), card);
        remove->setObjectName(QStringLiteral("delete_row"));
        remove->setAccessibleName(QStringLiteral("Delete ") + title);
        // The callback may rebuild the list this card is in. The card and its button outlive the
        // running signal because they are only scheduled for deletion.
        QObject::connect(remove, &QToolButton::clicked, card, [onDelete = std::move(onDelete)] { onDelete(); });
        row->addWidget(remove);
    }
    card->body()->addLayout(row);
    if (onTap) {
        card->setClickable(true);
        card->setCursor(Qt::PointingHandCursor);
        QObject::connect(card, &Card::clicked, card, [onTap = std::move(onTap)] { onTap(); });
    }
    return card;
}

QWidget *editorSwitchRow(const QString &title, const QString &key, bool on, std::function<void(bool)> changed,
                         QWidget *parent)
{
    // The state is set before the signal is connected, so building a row that starts on does not
    // report a change. `changed` is connected without a test and must be callable.
    auto *row = (new SwitchRow(title, {}, parent))->withKey(key)->checked(on);
    QObject::connect(row, &SwitchRow::toggled, row, std::move(changed));
    return row;
}

namespace {

// Asks for its share of the window's height once it is shown in one, and takes less where less is
// left (in a dialog that the window's height bounds), so that nothing scrolls for an empty list.
class HintBox : public QWidget {
public:
    HintBox(double share, QWidget *parent) : QWidget(parent), m_share(share) { }

    QSize sizeHint() const override
    {
        QSize hint = QWidget::sizeHint();
        // A wish and not a minimum: with a share of 0.5 in a window 800 high the hint is 400,
        // unless the text itself needs more.
        hint.setHeight(std::max(hint.height(), m_height));
        return hint;
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // While the box has no parent window it is its own window, and the share would be taken of
        // its own height. The height is measured at each show and does not follow later resizes.
        if (window() != this) {
            m_height = int(window()->height() * m_share);
            updateGeometry();
        }
        QWidget::showEvent(event);
    }

private:
    double m_share;
    int m_height = 0;
};

} // namespace

QWidget *editorHintBox(const QString &text, double share, QWidget *parent)
{
    auto *box = new HintBox(share, parent);
    box->setObjectName(QStringLiteral("empty_hint"));
    auto *column = new QVBoxLayout(box);
    auto *hint = editorText(text, box, "caption");
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    return box;
}

OutlinedField *digitsField(const QString &label, const QString &key, int value, std::function<void(int)> changed,
                           QWidget *parent)
{
    auto *field = new OutlinedField(label, parent);
    field->setObjectName(key);
    field->lineEdit()->setAccessibleName(label);
    field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The pattern also accepts the empty string, so the user can clear the field before typing
    // another number.
    field->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field->lineEdit()));
    field->setRefusedPasteMessage(kDigitsOnlyMessage);
    field->setText(QString::number(value));
    // textEdited leaves out setText, so the starting value is not reported back. `changed` is
    // called without a test and must be callable.
    QObject::connect(field->lineEdit(), &QLineEdit::textEdited, field,
                     [changed = std::move(changed)](const QString &t) {
                         if (t.isEmpty())
                             return;
                         qint64 number = 0;
                         for (QChar c : t) {
                             // The validator leaves only ASCII digits, so the subtraction gives 0
                             // to 9. For "2147483650" the first nine digits give 214748365; the
                             // tenth makes 2147483650, which is above 2147483647 and is clamped.
                             // Stopping there keeps a digit string of whatever length inside 64
                             // bits.
                             number = number * 10 + (c.unicode() - u'0');
                             if (number > std::numeric_limits<int>::max()) {
                                 number = std::numeric_limits<int>::max();
                                 break;
                             }
                         }
                         changed(int(number));
                     });
    return field;
}

QPushButton *pickerListEntry(const QString &key, const QString &title, bool checked, bool arrow, QWidget *parent)
{
    // The button has no text of its own, since the title is a label in its layout; the accessible
    // name carries the title instead.
    auto *row = makeButton(QString(), ButtonVariant::SheetItem, parent);
    row->setObjectName(key);
    row->setAccessibleName(title);
    row->setMinimumHeight(44);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 12, 0);
    auto *text = editorText(title, row);
    // Lets a click on the label go through to the button underneath.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text, 1);
    // When both flags are set the check mark wins over the arrow.
    if (checked || arrow) {
        auto *mark = new QLabel(icons::glyph(checked ? icons::kCheck : icons::kArrowForward), row);
        mark->setObjectName(checked ? QStringLiteral("picked_mark") : QStringLiteral("custom_arrow"));
        mark->setFont(iconFont(20));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(mark);
    }
    row->setProperty("picked", checked);
    return row;
}

void dropEditorFocus(QWidget *widget)
{
    if (QWidget *focused = widget ? widget->window()->focusWidget() : nullptr)
        focused->clearFocus();
}

} // namespace qv
