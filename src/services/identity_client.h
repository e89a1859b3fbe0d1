#pragma once

#include "core/model/json.h"
#include "services/http_transport.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace qv {

// An identity request that failed: the service answered with an error status (`status` and the
// answer's decoded `data`), or there was no usable answer (`status` 0, `cause` says why).
class IdentityError : public std::runtime_error {
public:
    IdentityError(int status, Json data, QString cause);

    int status() const { return m_status; }
    const Json &data() const { return m_data; } // null when the answer was not JSON, or there was none
    const QString &cause() const { return m_cause; }
    // Whether the service itself failed (no answer, a status from 500 up, an answer that is not its
    // JSON), rather than refusing what the user gave.
    bool serviceFailed() const { return m_status >= 500 || (m_status == 0 && !m_cause.isEmpty()); }

private:
    int m_status;
    Json m_data;
    QString m_cause;
};

// The client of the identity service's native (non-browser) self-service flows. Every answer is the
// decoded JSON; a request carries "Accept: application/json" and never the backend's session token.
// The flow id goes percent-encoded into the query parameter "flow".
class IdentityClient : public std::enable_shared_from_this<IdentityClient> {
public:
    static std::shared_ptr<IdentityClient> create(QString baseUrl, std::shared_ptr<HttpTransport> transport);

    const QString &baseUrl() const { return m_baseUrl; }

    // GET "/self-service/login/api".
    QCoro::Task<Json> createLoginFlow();
    // POST "/self-service/login": the password method; success holds "session_token" and the session.
    QCoro::Task<Json> updateLoginFlow(QString flowId, QString identifier, QString password);
    // GET "/self-service/registration/api".
    QCoro::Task<Json> createRegistrationFlow();
    // POST "/self-service/registration": the password method with the traits {"email"}; success holds
    // "session_token" and "continue_with".
    QCoro::Task<Json> updateRegistrationFlow(QString flowId, QString email, QString password);
    // GET "/self-service/verification/api".
    QCoro::Task<Json> createVerificationFlow();
    // POST "/self-service/verification" {"method": "code", "email", "csrf_token": ""}: sends a code.
    QCoro::Task<Json> sendVerificationCode(QString flowId, QString email);
    // The same without "csrf_token", as the verification dialog's Resend sends it.
    QCoro::Task<Json> resendVerificationCode(QString flowId, QString email);
    // POST "/self-service/verification" {"method": "code", "code"}: the flow, whose "state" is
    // "passed_challenge" only when the code was right.
    QCoro::Task<Json> submitVerificationCode(QString flowId, QString code);

private:
    IdentityClient(QString baseUrl, std::shared_ptr<HttpTransport> transport);

    QCoro::Task<Json> send(QByteArray verb, QString path, std::optional<QString> flowId, std::optional<Json> body);

    QString m_baseUrl;
    std::shared_ptr<HttpTransport> m_transport;
};

// What the identity flows show when the service gives no message of its own.
inline const QString kIdentityFallbackMessage = QStringLiteral("Something went wrong, please try again later");

// The service's first message in an answer: a list gives its first element's "text"; a text is the
// message itself; a flow gives the first of its `ui.messages`, else the first message of a
// `ui.nodes` entry; an error object its `error.message`; anything else the fallback.
QString identityErrorMessage(const Json &data);
// The message of a failed request; without an answer the fallback.
QString identityErrorMessage(const IdentityError &error);
// What the error dialog says for a failure of the service itself: why there was no answer, the
// service's message, or a sentence naming the status or the page it answered with; never markup.
QString identityFailureText(const IdentityError &error);
// The one way a failed identity request reaches the user. A failure of the service is shown in the
// error dialog over `context`, as the backend's failures are, and gives ""; a refusal of what the
// user gave gives its message (never empty) for the flow to show where its form shows it.
QCoro::Task<QString> identityRefusal(QObject *context, IdentityError error);

// Readers of the answers the flows need; each gives "" (or none) when the answer lacks the field.
QString identityFlowId(const Json &flow);
QString identityFlowState(const Json &flow);
QString identitySessionToken(const Json &answer);
// Whether the first of the session identity's verifiable addresses is verified.
std::optional<bool> firstAddressVerified(const Json &loginAnswer);
// The flow id of the last "show_verification_ui" item of a registration's "continue_with".
QString verificationFlowIdOf(const Json &registrationAnswer);

} // namespace qv
