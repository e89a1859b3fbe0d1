/*
 * Builds the log-in form and runs the login against the identity service. The two fields copy
 * their text into members as it changes, and submitLogin works from snapshots of those members.
 * The network steps are coroutines started detached from button clicks; the page can be destroyed
 * while one of them waits, so they hold it through a QPointer and test that before touching the
 * page again. A successful login ends in closePage, which closes the navigator route, while a
 * failed one leaves the page open with its fields filled.
 */
#include "services/ui/login_page.h"

#include "platform/channel/detached_task.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/identity_client.h"
#include "services/pipeline_store.h"
#include "services/ui/password_echo.h"
#include "services/ui/screen_frame.h"
#include "services/ui/sign_up_page.h"
#include "services/ui/verification_code_dialog.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/default_action.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace qv {

// Stacks the form in a parentless body widget, which frameAccountScreen puts into the page's frame
// at the end. The session argument is moved from in the initialiser list, so code added here must
// use m_session.
LoginPage::LoginPage(std::shared_ptr<AppSession> session, bool asDialog, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_asDialog(asDialog)
{
    setObjectName(QStringLiteral("loginPage"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(30, 20, 30, 20);
    column->setSpacing(0);

    auto *user = new OutlinedField(QStringLiteral("Username"), body);
    user->setObjectName(QStringLiteral("login_username"));
    user->lineEdit()->setAccessibleName(QStringLiteral("Username"));
    // textChanged, unlike textEdited, also fires when code sets the text, so the member follows
    // the field in both cases.
    connect(user->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &t) { m_username = t; });
    column->addWidget(user);
    column->addSpacing(10);

    auto *pass = new OutlinedField(QStringLiteral("Password"), body);
    pass->setObjectName(QStringLiteral("login_password"));
    // This appends to the style sheet the field has at this moment; a later setStyleSheet on the
    // same line edit would drop the bullets.
    obscureWithBullets(pass->lineEdit());
    pass->lineEdit()->setAccessibleName(QStringLiteral("Password"));
    connect(pass->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &t) { m_password = t; });
    column->addWidget(pass);
    column->addSpacing(20);

    auto *logIn = makeButton(QStringLiteral("Log in"), ButtonVariant::Filled, body);
    logIn->setObjectName(QStringLiteral("login_submit"));
    connect(logIn, &QPushButton::clicked, this, [this] { runDetached(submitLogin()); });
    setDefaultAction(this, logIn);
    column->addWidget(logIn);
    column->addSpacing(10);

    // Password recovery is not offered yet: the button is there and does nothing.
    auto *forgot = makeButton(QStringLiteral("Forget password?"), ButtonVariant::Text, body);
    forgot->setObjectName(QStringLiteral("login_forget_password"));
    column->addWidget(forgot, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    auto *question = new QLabel(QStringLiteral("Don't have an account? "), body);
    question->setProperty("textStyle", QStringLiteral("body"));
    row->addWidget(question);
    auto *signUp = makeButton(QStringLiteral("Sign up"), ButtonVariant::Text, body);
    signUp->setObjectName(QStringLiteral("login_sign_up"));
    connect(signUp, &QPushButton::clicked, this, [this] { runDetached(openSignUp()); });
    row->addWidget(signUp);
    row->addStretch(1);
    column->addLayout(row);
    // In the page form the stretch takes the spare height, which keeps the fields at the top.
    if (!asDialog)
        column->addStretch(1);

    frameAccountScreen(this, asDialog, QStringLiteral("Log in"), body, 450, 450);
}

// Records the flag in both forms, so Escape also works in the page form, but builds the button in
// the dialog form alone and at most once.
void LoginPage::setClosable(bool closable)
{
    m_closable = closable;
    // The page form's app bar has its back arrow, which closes the page: one close control.
    if (!closable || m_close || !m_asDialog)
        return;
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("login_close"));
    m_close->setText(icons::glyph(icons::kClose));
    m_close->setFont(iconFont(24));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->resize(40, 40);
    connect(m_close, &QToolButton::clicked, this, [this] { closePage(); });
    // The button belongs to no layout: it has to be raised above the frame, shown by hand in case
    // the page is already visible, and positioned by resizeEvent.
    m_close->raise();
    m_close->show();
    // The null event places the new button now instead of at the next resize.
    resizeEvent(nullptr);
}

// Keeps the close button 12 pixels from the top and right edges: at a width of 450 its x is 450 -
// 40 - 12 = 398. The base handler needs a real event, so it is skipped for the null one from
// setClosable.
void LoginPage::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    if (m_close)
        m_close->move(width() - m_close->width() - 12, 12);
}

void LoginPage::paintEvent(QPaintEvent *)
{
    // Pushed as a page in the wide layout, the card stands on the window's surface.
    if (m_asDialog && m_closable) {
        QPainter p(this);
        p.fillRect(rect(), currentScheme().surfaceContainerHigh);
    }
}

// Without the closable flag Escape takes the same way as other keys, to the base class.
void LoginPage::keyPressEvent(QKeyEvent *event)
{
    if (m_closable && event->key() == Qt::Key_Escape) {
        closePage();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Does nothing when the page has no route.
void LoginPage::closePage()
{
    if (Route *route = Navigator::routeOf(this))
        route->close();
}

// Waits until the sign-up screen is done. The page may be gone by then, so it is tested before the
// outcome decides whether to close it.
QCoro::Task<void> LoginPage::openSignUp()
{
    QPointer<LoginPage> self(this);
    const QVariant outcome = co_await openScreen(this, m_asDialog, new SignUpPage(m_session, m_asDialog));
    if (self && outcome.toString() != kKeepLoginOpen)
        self->closePage();
}

// Creates a login flow, submits the credentials to it, has an unverified address confirmed, then
// logs the session in with the token. The outcome is collected in local variables and shown after
// the try block.
QCoro::Task<void> LoginPage::submitLogin()
{
    QPointer<LoginPage> self(this);
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Copies in the coroutine frame outlive the page, and typing during the wait does not change
    // what is sent.
    const std::shared_ptr<AppSession> session = m_session;
    const QString username = m_username;
    const QString password = m_password;
    ProgressHandle progress = showProgressDialog(this);
    QString failure;
    bool shown = false;
    std::optional<IdentityError> identityFailure;
    try {
        const std::shared_ptr<IdentityClient> identity = session->identityClient;
        const Json flow = co_await identity->createLoginFlow();
        const Json answer = co_await identity->updateLoginFlow(identityFlowId(flow), username, password);
        const QString token = identitySessionToken(answer);
        // An answer without a token must not log the user out (an empty token is a logout).
        if (token.isEmpty())
            throw IdentityError(0, Json(), QString());
        // The code goes to the typed username. The progress dialog is closed while the
        // verification dialog asks for the code, and a new one covers the remaining steps.
        if (firstAddressVerified(answer) == false) {
            const Json verification = co_await identity->createVerificationFlow();
            const QString verificationId = identityFlowId(verification);
            co_await identity->sendVerificationCode(verificationId, username);
            if (!self)
                co_return;
            progress.close();
            co_await showVerificationDialog(self, verificationId, session, identity, token, username);
            if (!self)
                co_return;
            progress = showProgressDialog(self);
        }
        // A confirmed code has already logged in with this token. A registration the backend did
        // not take leaves the session as it was and the page open; the error dialog has said why.
        if (!session->isLoggedIn || session->apiClient->token() != token) {
            if (!co_await logInAndRegister(session, self, token))
                shown = true;
        }
    } catch (const IdentityError &e) {
        // C++ forbids co_await inside a handler, so the error is kept here and turned into a
        // dialog further down. The missing token thrown above arrives here too.
        identityFailure = e;
    } catch (const StoreError &e) {
        // Empty: the backend's failure is on screen already, and the page stays.
        failure = e.message();
        shown = failure.isEmpty();
    } catch (const std::exception &) {
        failure = kIdentityFallbackMessage;
    }
    progress.close();
    // When the failure is already on screen, a second dialog would only repeat it.
    if (!self || shown)
        co_return;
    if (identityFailure) {
        // Empty: the service's failure has been shown.
        const IdentityError error = *identityFailure;
        failure = co_await identityRefusal(self, error);
        if (!self || failure.isEmpty())
            co_return;
    }
    if (!failure.isEmpty()) {
        co_await showErrorDialog(self, failure);
        co_return;
    }
    // Reached only when no failure was recorded.
    self->closePage();
}

} // namespace qv
