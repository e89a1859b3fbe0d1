/*
 * Checks the fields of a new account, registers it with the identity service and leads on to the
 * verification code. A click on the button starts a coroutine that validates, creates a
 * registration flow, and sends the email and password under that flow's id. Refusals and failures
 * return to the form as text, while an answer with a verification id opens the code dialog and
 * then closes the route. The form can be destroyed during any wait, so the coroutine works on
 * local copies and checks a guarded pointer before touching the form again.
 */
#include "services/ui/sign_up_page.h"

#include "platform/channel/detached_task.h"
#include "services/app_session.h"
#include "services/identity_client.h"
#include "services/ui/password_echo.h"
#include "services/ui/screen_frame.h"
#include "services/ui/verification_code_dialog.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/default_action.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <optional>

namespace qv {

QString signUpEmailError(const QString &email)
{
    if (email.isEmpty())
        return QStringLiteral("Please enter email address");
    // One "@", a non-empty local part without spaces, and a dotted domain of letters, digits and
    // hyphens whose last label has two letters or more.
    static const QRegularExpression address(QStringLiteral(
        R"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*\.[A-Za-z]{2,}$)"));
    if (!address.match(email).hasMatch() || email.contains(QStringLiteral("..")) || email.startsWith(QLatin1Char('.')))
        return QStringLiteral("Please enter a valid email address");
    return {};
}

QString signUpPasswordError(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Please enter password");
    // Each lookahead scans from the start, so the three kinds of character may come in any order.
    // "Abcdefg1" passes with exactly eight characters; "abcdefg1" fails for want of an upper case
    // letter.
    static const QRegularExpression rule(QStringLiteral("^(?=.*?[A-Z])(?=.*?[a-z])(?=.*?[0-9]).{8,}$"));
    if (!rule.match(password).hasMatch())
        return QStringLiteral("Password should include at least one upper case, one lower case and one digit, and at "
                              "least 8 characters in length");
    return {};
}

QString signUpRepeatError(const QString &password, const QString &repeated)
{
    // Two empty fields count as equal, so an empty form reports the missing password once, under
    // the password field.
    return repeated == password ? QString() : QStringLiteral("Password not match");
}

SignUpForm::SignUpForm(std::shared_ptr<AppSession> session, QWidget *parent)
    : QWidget(parent), m_session(std::move(session))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(0);
    m_email = new OutlinedField(QStringLiteral("Email"), this);
    m_email->setObjectName(QStringLiteral("sign_up_email"));
    m_email->lineEdit()->setAccessibleName(QStringLiteral("Email"));
    column->addWidget(m_email);
    column->addSpacing(15);
    m_password = new OutlinedField(QStringLiteral("Password"), this);
    m_password->setObjectName(QStringLiteral("sign_up_password"));
    obscureWithBullets(m_password->lineEdit());
    m_password->lineEdit()->setAccessibleName(QStringLiteral("Password"));
    m_password->setSupportLines(3);
    column->addWidget(m_password);
    column->addSpacing(15);
    m_repeat = new OutlinedField(QStringLiteral("Repeat password"), this);
    m_repeat->setObjectName(QStringLiteral("sign_up_repeat_password"));
    obscureWithBullets(m_repeat->lineEdit());
    m_repeat->lineEdit()->setAccessibleName(QStringLiteral("Repeat password"));
    column->addWidget(m_repeat);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("sign_up_error"));
    m_error->setProperty("textStyle", QStringLiteral("error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addSpacing(6);
    column->addWidget(m_error);
    column->addSpacing(19);
    auto *submit = makeButton(QStringLiteral("Sign up"), ButtonVariant::Filled, this);
    submit->setObjectName(QStringLiteral("sign_up_submit"));
    // A click handler cannot await, so the coroutine is started detached.
    connect(submit, &QPushButton::clicked, this, [this] { runDetached(submitSignUp()); });
    setDefaultAction(this, submit);
    column->addWidget(submit);
}

bool SignUpForm::validate()
{
    const QString email = m_email->text();
    const QString password = m_password->text();
    // All three fields are set before the result is formed, so one submit shows every mistake. A
    // field that passes gets an empty text, which replaces its earlier message.
    m_email->setErrorText(signUpEmailError(email));
    m_password->setErrorText(signUpPasswordError(password));
    m_repeat->setErrorText(signUpRepeatError(password, m_repeat->text()));
    return m_email->errorText().isEmpty() && m_password->errorText().isEmpty() && m_repeat->errorText().isEmpty();
}

void SignUpForm::setErrorText(const QString &text)
{
    m_errorText = text;
    m_error->setText(text);
    // An empty text hides the label, so passing one clears the message.
    m_error->setVisible(!text.isEmpty());
}

QCoro::Task<void> SignUpForm::submitSignUp()
{
    if (!validate())
        co_return;
    // The form may be deleted while the coroutine is suspended. The guard then reads null, and the
    // session, email and password live on as copies in the coroutine's frame.
    QPointer<SignUpForm> self(this);
    const std::shared_ptr<AppSession> session = m_session;
    const QString email = m_email->text();
    const QString password = m_password->text();
    ProgressHandle progress = showProgressDialog(this);
    QString failure;
    // C++ does not allow co_await inside a catch handler, so the error is copied out here and
    // dealt with after the try block.
    std::optional<IdentityError> identityFailure;
    Json answer;
    try {
        const std::shared_ptr<IdentityClient> identity = session->identityClient;
        const Json flow = co_await identity->createRegistrationFlow();
        // The second request needs the flow id from the first answer, so the two run strictly in
        // turn.
        answer = co_await identity->updateRegistrationFlow(identityFlowId(flow), email, password);
    } catch (const IdentityError &e) {
        identityFailure = e;
    } catch (const std::exception &) {
        failure = kIdentityFallbackMessage;
    }
    // Closed ahead of the check on the form, so the progress dialog ends on success, on failure
    // and when the form is gone.
    progress.close();
    if (!self)
        co_return;
    if (identityFailure) {
        // A refusal goes under the fields; a failure of the service is in the error dialog.
        const IdentityError error = *identityFailure;
        failure = co_await identityRefusal(self, error);
        // Turning the error into text was another wait, so the guard is checked again.
        if (!self)
            co_return;
        self->setErrorText(failure);
        co_return;
    }
    if (!failure.isEmpty()) {
        self->setErrorText(failure);
        co_return;
    }
    const QString verificationId = verificationFlowIdOf(answer);
    if (verificationId.isEmpty())
        co_return;
    const QString token = identitySessionToken(answer);
    co_await showVerificationDialog(self, verificationId, session, session->identityClient, token, email);
    if (!self)
        co_return;
    // The route's result depends on the session token: without one it is kKeepLoginOpen, with one
    // an invalid QVariant.
    if (Route *route = Navigator::routeOf(self))
        route->close(token.isEmpty() ? QVariant(kKeepLoginOpen) : QVariant());
}

SignUpPage::SignUpPage(std::shared_ptr<AppSession> session, bool asDialog, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signUpPage"));
    // Created without a parent; adding it to the column, which is already the body's layout, makes
    // the body its owner.
    m_form = new SignUpForm(std::move(session));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_form);
    column->addStretch(1);
    // The three fields with their messages and the button need 420 pixels: with less the button
    // would sit below the card's edge.
    frameAccountScreen(this, asDialog, QStringLiteral("Sign up"), body, 400, 420, true);
}

} // namespace qv
