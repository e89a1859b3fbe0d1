/*
 * Provides the common frame of the wizard pages and the text and number helpers for their content.
 * The constructor sets up the lasting parts: a scaffold holding a scroll area, which holds
 * m_holder. rebuild() then replaces the one body inside m_holder, letting the derived page fill it
 * through buildContent(). The frame therefore survives a rebuild while the controls do not, and
 * whatever must last has to be in the record.
 */
#include "tables/ui/run_wizard_page.h"

#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qv {

// Leaves the body empty: buildContent() is pure virtual and the derived part of the page does not
// exist yet, so rebuild() must wait for the derived constructor.
RunWizardPage::RunWizardPage(RunPageValues values, RunPageNext next, Frame frame, QWidget *parent)
    : QWidget(parent), m_values(std::move(values))
{
    m_holder = new QWidget;
    m_holder->setObjectName(QStringLiteral("runPageBody"));
    auto *holderLayout = new QVBoxLayout(m_holder);
    const int margin = m_values.asDialog ? 0 : 16;
    holderLayout->setContentsMargins(margin, margin, margin, margin);
    auto *scroll = new FitScrollArea(m_holder);
    scroll->setFrameShape(QFrame::NoFrame);

    TabbedPageScaffold::Fields fields;
    fields.asDialog = m_values.asDialog;
    fields.body = scroll;
    fields.dialogWidth = frame.dialogWidth;
    fields.dialogMaxHeight = frame.dialogMaxHeight;
    fields.saveText = QStringLiteral("Next");
    // Read once here, so a later change of prepareOnly in the record does not alter how this page
    // closes.
    fields.closeAfterSave = m_values.record && m_values.record->prepareOnly;
    // The callback is moved into the closure and called through it, so the closure has to stay
    // alive until the awaited step has finished.
    fields.onSave = [next = std::move(next)](QWidget *context) -> QCoro::Task<void> {
        if (next) {
            auto step = next(context);
            co_await step;
        }
    };
    m_scaffold = new TabbedPageScaffold(fields, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);
    if (m_values.asDialog)
        setProperty("qvOwnDialogFrame", true);
}

void RunWizardPage::rebuild()
{
    if (m_content) {
        // Called from a signal of a control inside the old body: take it out of the tree now and
        // let it go once that signal has returned.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    auto *body = new QWidget(m_holder);
    body->setObjectName(QStringLiteral("runPageContent"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The page adds its rows to an empty column; the stretch that follows takes up spare height
    // and keeps them at the top.
    buildContent(body, column);
    column->addStretch(1);
    m_holder->layout()->addWidget(body);
    m_content = body;
    // A child made under a parent that is already visible starts hidden, so a rebuilt body has to
    // be shown explicitly.
    body->show();
}

QLabel *makeTextLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setProperty("textStyle", style);
    return l;
}

// Text that is not a number gives none as well. "9223372036854775807" is the largest value
// accepted; one more makes toLongLong fail and gives none, which callers must tell apart from 0.
std::optional<qint64> parseDigits(const QString &digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

OutlinedField *makeDigitsField(const QString &label, const QString &key, const QString &text,
                               std::function<void(const QString &)> onChanged, QWidget *parent)
{
    auto *field = new OutlinedField(label, parent);
    field->setObjectName(key);
    field->lineEdit()->setAccessibleName(label);
    field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The pattern sets no limit on length, so a text that passes it can still be too large for
    // parseDigits().
    field->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    field->setRefusedPasteMessage(kDigitsOnlyMessage);
    field->setText(text);
    // Connected after setText, so the initial text is not reported as a change.
    if (onChanged)
        QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field, std::move(onChanged));
    return field;
}

} // namespace qv
