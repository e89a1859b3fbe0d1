/*
 * Holds one value that is either typed text or a formula, and keeps the input, the mode and the
 * owner in step with it. Typing arrives in plainEdited; once the value begins with "=", the field
 * turns read-only and the editor page is opened from the event loop. The page hands its result to
 * formulaSaved, and clear leads back to plain text. In formula mode m_value keeps the "=", which
 * an initial or saved formula is displayed without. m_editorOpen prevents a second page while one
 * is open.
 */
#include "core/formula/editor/formula_text_field.h"

#include "core/formula/editor/formula_editor_page.h"
#include "core/formula/editor/formula_input_option.h"
#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/material_icons.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
const QString kPlainHint = QStringLiteral("To use formula, start with an equal(=)");
} // namespace

// The test values are not owned: the pointer is passed on each time a page opens, so it must stay
// valid as long as the field can open one.
FormulaTextField::FormulaTextField(QList<ColumnDefinition> columns, QList<ColumnDefinition> variables, bool asDialog,
                                   const QString &value, bool formulaFlag, const QString &label,
                                   std::function<void(const QString &, bool)> onChanged, FormulaVariables *testValues,
                                   QWidget *parent)
    : QWidget(parent), m_columns(std::move(columns)), m_variables(std::move(variables)), m_asDialog(asDialog),
      m_onChanged(std::move(onChanged)), m_testValues(testValues), m_value(value), m_formula(formulaFlag)
{
    setObjectName(QStringLiteral("formula_text_field"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new OutlinedField(label, this);
    m_field->lineEdit()->setAccessibleName(label);
    // The line edit, not this widget, receives the clicks and keys, so they have to be caught in a
    // filter to open the page.
    m_field->lineEdit()->installEventFilter(this);
    layout->addWidget(m_field);
    m_clear = makeIconButton(icons::kCancel, QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("formula_clear_button"));
    m_clear->setAccessibleName(QStringLiteral("Clear ") + label);
    m_clear->setFixedSize(36, 36);
    m_field->setTrailingWidget(m_clear);
    connect(m_clear, &QToolButton::clicked, this, [this] { clear(); });
    m_field->setText(m_formula ? m_value.mid(1) : m_value);
    // textEdited reports only the user's edits, so text set from code does not come back through
    // plainEdited.
    connect(m_field->lineEdit(), &QLineEdit::textEdited, this, &FormulaTextField::plainEdited);
    setFocusProxy(m_field);
    applyMode();
}

// Derives the look and the editability from m_formula alone, so it has to run after every change
// of that flag.
void FormulaTextField::applyMode()
{
    QLineEdit *edit = m_field->lineEdit();
    edit->setReadOnly(m_formula);
    edit->setPlaceholderText(m_formula ? QString() : kPlainHint);
    edit->setCursor(m_formula ? Qt::PointingHandCursor : Qt::IBeamCursor);
    m_field->setLeadingIcon(m_formula ? functionSignIcon() : char16_t(0));
    m_clear->setVisible(m_formula);
    m_field->setTrailingWidget(m_clear);
    m_field->update();
}

void FormulaTextField::plainEdited(const QString &text)
{
    if (m_formula)
        return;
    m_value = text;
    m_formula = m_value.startsWith(QLatin1Char('='));
    // The owner is told before the page opens: typing "=" reports ("=", true) at once, and that
    // value stands if the page closes without saving.
    if (m_onChanged)
        m_onChanged(m_value, m_formula);
    if (!m_formula)
        return;
    applyMode();
    openEditorLater();
}

// With the field as its context, the timer call is dropped if the field is destroyed first. Two
// quick clicks may queue two calls; openEditor lets only the first open a page.
void FormulaTextField::openEditorLater()
{
    // The page opens once the keystroke's signal has returned, never inside it.
    QTimer::singleShot(0, this, [this] { runDetached(openEditor()); });
}

QCoro::Task<void> FormulaTextField::openEditor()
{
    // Tested when the timer fires, since the field may have been cleared after the call was
    // queued.
    if (m_editorOpen || !m_formula)
        co_return;
    // The field can be destroyed while the coroutine is suspended. The guarded pointer then
    // becomes null, so both the save callback and the code after the co_await test it before
    // touching a member.
    QPointer<FormulaTextField> self(this);
    m_editorOpen = true;
    auto *page = new FormulaEditorPage(
        m_columns, m_variables, m_asDialog, m_value.mid(1),
        [self](const QString &formula) {
            if (self)
                self->formulaSaved(formula);
        },
        m_testValues);
    QCoro::Task<QVariant> closed = openScreen(this, m_asDialog, page);
    co_await std::move(closed);
    if (self)
        self->m_editorOpen = false;
}

void FormulaTextField::formulaSaved(const QString &formula)
{
    // The page was given the expression without "=", but hands back the formula with it: "=a+b" is
    // stored whole and displayed as "a+b".
    m_value = formula;
    m_formula = true;
    m_field->setText(formula.mid(1));
    applyMode();
    if (m_onChanged)
        m_onChanged(m_value, true);
}

void FormulaTextField::clear()
{
    m_field->setText(QString());
    m_value.clear();
    m_formula = false;
    applyMode();
    // Comes after applyMode, which has made the input editable again and hidden the clear button,
    // so the user can type on at once.
    m_field->setFocus(Qt::OtherFocusReason);
    if (m_onChanged)
        m_onChanged(QString(), false);
}

bool FormulaTextField::eventFilter(QObject *watched, QEvent *event)
{
    // In plain mode everything passes through, so clicks place the caret and Space types a space.
    // In formula mode a left click, Return, Enter or Space opens the page and is consumed; other
    // keys, such as Tab, go on as usual.
    if (watched == m_field->lineEdit() && m_formula) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            openEditorLater();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                openEditorLater();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
