/*
 * Takes an e-mailed verification code from typed digits to a logged-in session. The field cleans
 * its own text, the dialog copies the result into its state, and one function derives both buttons
 * from that state. The dialog does not call the services itself: it awaits two callbacks and shows
 * what they answer. The function at the end builds those callbacks around one flow and opens the
 * dialog with them. The dialog can be destroyed while a callback is awaited, so its coroutines
 * check that it still exists before they touch it again.
 */
#include "services/ui/verification_code_dialog.h"

#include "platform/channel/detached_task.h"
#include "services/app_session.h"
#include "services/identity_client.h"
#include "services/service_ui.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/default_action.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

CodeField::CodeField(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("verification_code"));
    setAccessibleName(QStringLiteral("Verification code"));
    setMaxLength(64); // a pasted code with spaces or dashes still fits before it is cleaned
    setInputMethodHints(Qt::ImhDigitsOnly);
    setMaximumWidth(1200);
    setMinimumHeight(52);
    // Keeps the first six ASCII digits: "12-34 567" becomes "123456". setText emits textChanged
    // again, and that nested call finds nothing left to remove, which ends the recursion.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        QString digits;
        for (QChar ch : t) {
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9') && digits.size() < kCells)
                digits.append(ch);
        }
        if (digits != t)
            setText(digits);
        update();
    });
}

QSize CodeField::sizeHint() const
{
    return {kCells * 44, 52};
}

// Replaces the line edit's own painting entirely, so no text cursor or selection is drawn; the
// thicker underline in the primary colour marks the place of entry instead.
void CodeField::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double gap = 8;
    // Six cells share the width left by five gaps: at 400 pixels each is (400 - 40) / 6 = 60 wide,
    // and they start at 0, 68, 136 and so on.
    const double cell = (width() - gap * (kCells - 1)) / kCells;
    const QString digits = text();
    p.setFont(appFont(22, QFont::DemiBold));
    for (int i = 0; i < kCells; ++i) {
        const QRectF r(i * (cell + gap), 2, cell, height() - 4);
        // With three digits typed, cell 3 is the next to fill. With all six typed the size points
        // past the last cell, so the last one stays marked.
        const bool current = hasFocus() && (i == digits.size() || (i == kCells - 1 && digits.size() == kCells));
        QPainterPath box;
        box.addRoundedRect(r, 5, 5);
        p.fillPath(box, c.surfaceContainerHighest);
        p.fillRect(QRectF(r.left(), r.bottom() - (current ? 2 : 1), r.width(), current ? 2 : 1),
                   current ? c.primary : c.onSurfaceVariant);
        if (i < digits.size()) {
            p.setPen(c.onSurface);
            p.drawText(r, Qt::AlignCenter, digits.mid(i, 1));
        }
    }
}

VerificationCodeDialog::VerificationCodeDialog(Submit onSubmit, Resend onResend, QWidget *parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)), m_onResend(std::move(onResend))
{
    setObjectName(QStringLiteral("verificationDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Verification code"), this);
    title->setProperty("textStyle", QStringLiteral("title"));
    column->addWidget(title);
    m_field = new CodeField(this);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(20, 0, 20, 0);
    fieldRow->addWidget(m_field);
    column->addLayout(fieldRow);
    auto *hint =
        new QLabel(QStringLiteral("We have sent you an email includes verification code, please check."), this);
    hint->setProperty("textStyle", QStringLiteral("caption"));
    hint->setWordWrap(true);
    hint->setContentsMargins(18, 0, 18, 0);
    column->addWidget(hint);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("verification_message"));
    m_message->setProperty("textStyle", QStringLiteral("error"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(18, 0, 18, 0);
    m_message->hide();
    column->addWidget(m_message);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_resend = makeButton(QString(), ButtonVariant::Text, this);
    m_resend->setObjectName(QStringLiteral("verification_resend"));
    // A clicked slot cannot await, so the coroutine is started detached; the same goes for Submit.
    connect(m_resend, &QPushButton::clicked, this, [this] { runDetached(resend()); });
    row->addWidget(m_resend);
    m_submit = makeButton(QStringLiteral("Submit"), ButtonVariant::Text, this);
    m_submit->setObjectName(QStringLiteral("verification_submit"));
    connect(m_submit, &QPushButton::clicked, this, [this] { runDetached(submit()); });
    setDefaultAction(this, m_submit);
    row->addWidget(m_submit);
    column->addLayout(row);

    // The field's own clean-up re-emits inside the first emission: read the cleaned text.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        const QString t = m_field->text();
        m_code = t;
        m_codeComplete = t.size() == CodeField::kCells;
        sync();
    });
    connect(&m_timer, &QTimer::timeout, this, &VerificationCodeDialog::tick);
    // The countdown begins at 60 as the dialog is built, so the first resend is possible about a
    // minute later.
    m_timer.start(1000);
    // Gives Resend its first label, as the button was made with an empty one, and disables Submit
    // until a code is complete.
    sync();
}

void VerificationCodeDialog::tick()
{
    // The timer goes on firing after the countdown ends. Without this stop the count would go
    // negative, and sync would disable Resend again.
    if (m_countdown <= 0)
        return;
    --m_countdown;
    sync();
}

// Derives both buttons from the countdown, the completeness of the code and the running
// submission. Call it after changing any of these, or the buttons show an old state.
void VerificationCodeDialog::sync()
{
    m_resend->setText(m_countdown == 0 ? QStringLiteral("Resend") : QStringLiteral("Resend(%1)").arg(m_countdown));
    m_resend->setEnabled(m_countdown == 0);
    m_submit->setEnabled(m_codeComplete && !m_submitting);
}

QCoro::Task<void> VerificationCodeDialog::resend()
{
    if (m_countdown != 0)
        co_return;
    // The countdown restarts before the request is awaited, so a second click during the wait
    // finds it running and sends nothing.
    m_countdown = 60;
    sync();
    if (!m_onResend)
        co_return;
    QPointer<VerificationCodeDialog> self(this);
    const QString message = co_await m_onResend(this);
    // An empty answer also goes through showMessage, which hides a message left from an earlier
    // attempt.
    if (self)
        self->showMessage(message);
}

void VerificationCodeDialog::showMessage(const QString &message)
{
    m_message->setText(readableServiceText(message));
    m_message->setVisible(!message.isEmpty());
}

QCoro::Task<void> VerificationCodeDialog::submit()
{
    // The disabled button is not the only guard: submit is public, so it checks the same
    // conditions itself. The running flag keeps a second call from sending the code twice while
    // the first one waits.
    if (!m_codeComplete || m_submitting || !m_onSubmit)
        co_return;
    QPointer<VerificationCodeDialog> self(this);
    m_submitting = true;
    sync();
    const std::optional<QString> message = co_await m_onSubmit(this, m_code);
    if (!self)
        co_return;
    m_submitting = false;
    sync();
    // No value means accepted and closes the route around the dialog. An empty string is still a
    // failure: the dialog stays open and only the line under the field is hidden.
    if (!message) {
        if (Route *route = Navigator::routeOf(this))
            route->close();
        co_return;
    }
    showMessage(*message);
}

QCoro::Task<void> showVerificationDialog(QWidget *context, QString flowId, std::shared_ptr<AppSession> session,
                                         std::shared_ptr<IdentityClient> identity, QString token, QString email)
{
    // Once the service has passed the code, a Submit after a failed account registration tries the
    // registration again: the flow is used up.
    auto passed = std::make_shared<bool>(false);
    VerificationCodeDialog::Submit onSubmit = [flowId, session, identity, token,
                                               passed](QWidget *dialog,
                                                       QString code) -> QCoro::Task<std::optional<QString>> {
        QPointer<QWidget> guard(dialog);
        ProgressHandle progress = showProgressDialog(dialog);
        std::optional<QString> failure;
        // C++ does not allow co_await inside a catch handler, so the error is kept here and
        // answered after the try block.
        std::optional<IdentityError> identityFailure;
        try {
            if (!*passed) {
                const Json flow = co_await identity->submitVerificationCode(flowId, code);
                // Any state but this one counts as a refusal, and the flow itself supplies the
                // message to show.
                if (identityFlowState(flow) != QLatin1String("passed_challenge"))
                    failure = identityErrorMessage(flow);
                else
                    *passed = true;
            }
            // A registration the backend did not take leaves the session as it was and the dialog
            // open; the error dialog has said why.
            if (*passed && !token.isEmpty() && !co_await logInAndRegister(session, guard, token))
                failure = QString();
        } catch (const IdentityError &e) {
            identityFailure = e;
        } catch (const std::exception &e) {
            failure = kIdentityFallbackMessage;
        }
        // The progress dialog is closed on success and failure alike, before identityRefusal is
        // awaited.
        progress.close();
        if (identityFailure) {
            const IdentityError error = *identityFailure;
            failure = co_await identityRefusal(guard, error);
        }
        // Still without a value when the code passed and the registration succeeded or there was
        // no token to register with; that is what closes the dialog.
        co_return failure;
    };
    // The countdown runs whatever the answer: the user may ask again once it ends.
    VerificationCodeDialog::Resend onResend = [flowId, identity, email](QWidget *dialog) -> QCoro::Task<QString> {
        QPointer<QWidget> guard(dialog);
        std::optional<IdentityError> identityFailure;
        QString failure;
        try {
            co_await identity->resendVerificationCode(flowId, email);
        } catch (const IdentityError &e) {
            identityFailure = e;
        } catch (const std::exception &) {
            failure = kIdentityFallbackMessage;
        }
        // Here the text is empty after a successful resend and the fallback message after an
        // exception other than IdentityError.
        if (!identityFailure)
            co_return failure;
        const IdentityError error = *identityFailure;
        co_return co_await identityRefusal(guard, error);
    };
    AppDialogOptions options;
    // The dialog brings its own Resend and Submit buttons.
    options.showActions = false;
    options.width = 380;
    options.fillHeight = false;
    // A named builder: a lambda temporary inside the co_await expression is destroyed twice by GCC 12.
    DialogBuilder builder = [onSubmit, onResend](QWidget *, const Rebuild &) {
        return new VerificationCodeDialog(onSubmit, onResend);
    };
    co_await showAppDialog(std::move(builder), context, true, options);
}

} // namespace qv
