/*
 * Builds JSON requests for an account service's login, registration and verification flows and
 * turns each outcome into decoded JSON or an IdentityError. The public methods only choose verb,
 * path and body; the private send() does the exchange and sorts the result. A flow is made first,
 * its id is read with identityFlowId(), and that id goes into the POST that fills the flow in. The
 * free functions read answers leniently, so a missing or wrongly typed field gives "" or none, not
 * an exception. A caught IdentityError goes to identityRefusal(), which decides between the error
 * dialog and a message for the form.
 */
#include "services/identity_client.h"

#include "services/api_client.h"
#include "services/service_json.h"
#include "services/service_ui.h"

#include <QUrl>

namespace qv {

namespace {

// The text of a message object ({"id", "text", "type"}), "" when it has none.
QString messageText(const Json &message)
{
    if (!message.is_object())
        return {};
    const auto it = message.find("text");
    return it != message.end() && it->is_string() ? fromJsonText(*it) : QString();
}

// The pointer leads into `object`, so it holds only while that value lives unchanged. Anything but
// an object gives null, which lets callers walk down a nested answer one checked step at a time.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Takes the result of member() directly, null included. Entries without text are passed over, so a
// bare first entry does not hide the message of the second.
QString firstMessageText(const Json *messages)
{
    if (!messages || !messages->is_array())
        return {};
    for (const Json &m : *messages) {
        const QString text = messageText(m);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// A value of another type, such as a number or null, reads the same as a missing key.
QString textMember(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    return v && v->is_string() ? fromJsonText(*v) : QString();
}

// The answer decoded; null when it is empty or not JSON, with `reason` saying which.
Json decodedOrNull(const QByteArray &body, QString &reason)
{
    if (body.trimmed().isEmpty()) {
        reason = QStringLiteral("the answer is empty");
        return Json(nullptr);
    }
    try {
        return parseJsonDocument(body);
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
        return Json(nullptr);
    }
}

const QString kIdentityService = QStringLiteral("The identity service");

// The code method asking for a code to be sent to `email`.
Json emailCodeBody(const QString &email)
{
    // "csrf_token" stays out of the shared body because only sendVerificationCode() sends it;
    // resendVerificationCode() uses the body as it is.
    Json body = Json::object();
    body["method"] = "code";
    body["email"] = jsonOf(email);
    return body;
}

} // namespace

// The base class is initialised before the members, so `cause` is still whole when the text is
// built and is moved into m_cause only afterwards. Status 0 selects the wording for a missing
// answer.
IdentityError::IdentityError(int status, Json data, QString cause)
    : std::runtime_error(status ? QStringLiteral("The identity service answered %1").arg(status).toStdString()
                                : QStringLiteral("No answer from the identity service: %1").arg(cause).toStdString()),
      m_status(status), m_data(std::move(data)), m_cause(std::move(cause))
{ }

IdentityClient::IdentityClient(QString baseUrl, std::shared_ptr<HttpTransport> transport)
    : m_baseUrl(std::move(baseUrl)), m_transport(std::move(transport))
{ }

// The constructor is private, so std::make_shared cannot reach it. Making the client here ensures
// a shared_ptr owns it, which shared_from_this() in send() requires.
std::shared_ptr<IdentityClient> IdentityClient::create(QString baseUrl, std::shared_ptr<HttpTransport> transport)
{
    return std::shared_ptr<IdentityClient>(new IdentityClient(std::move(baseUrl), std::move(transport)));
}

QCoro::Task<Json> IdentityClient::send(QByteArray verb, QString path, std::optional<QString> flowId,
                                       std::optional<Json> body)
{
    // Keeps the client and its transport alive while the coroutine is suspended, even if the
    // caller drops its own pointer before the answer comes.
    const auto self = shared_from_this();
    QString url = m_baseUrl + path;
    // The encoding keeps an id from altering the query: "a&b" goes out as "a%26b" and remains a
    // single parameter.
    if (flowId)
        url += QStringLiteral("?flow=") + QString::fromLatin1(QUrl::toPercentEncoding(*flowId));
    HttpRequest request;
    request.verb = std::move(verb);
    request.url = QUrl(url, QUrl::StrictMode);
    request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    if (body) {
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = jsonText(*body).toUtf8();
    }

    HttpResponse response;
    try {
        response = co_await m_transport->send(std::move(request));
    } catch (const TransportError &e) {
        // Callers then have one exception type to handle for transport failures. Status 0 marks
        // that no answer came, and the transport's words become the cause.
        throw IdentityError(0, Json(nullptr), e.message());
    }
    QString unreadable;
    Json data = decodedOrNull(response.body, unreadable);
    // The status is tested before the decoding result. A 502 with an HTML page thus keeps its
    // status, with null data, where the opposite order would report it as status 0.
    if (response.statusCode >= 400)
        throw IdentityError(response.statusCode, std::move(data), QString());
    // Below 400 an answer that did not decode counts as no answer, since callers expect JSON from
    // every normal return.
    if (data.is_null())
        throw IdentityError(0, Json(nullptr), unreadableAnswerText(response, unreadable, kIdentityService));
    co_return data;
}

QCoro::Task<Json> IdentityClient::createLoginFlow()
{
    return send("GET", QStringLiteral("/self-service/login/api"), std::nullopt, std::nullopt);
}

QCoro::Task<Json> IdentityClient::updateLoginFlow(QString flowId, QString identifier, QString password)
{
    Json body = Json::object();
    body["method"] = "password";
    body["identifier"] = jsonOf(identifier);
    body["password"] = jsonOf(password);
    body["csrf_token"] = "";
    body["password_identifier"] = jsonOf(identifier);
    return send("POST", QStringLiteral("/self-service/login"), std::move(flowId), std::move(body));
}

QCoro::Task<Json> IdentityClient::createRegistrationFlow()
{
    return send("GET", QStringLiteral("/self-service/registration/api"), std::nullopt, std::nullopt);
}

// The address goes inside the nested "traits" object, unlike login, where the identifier is a
// top-level field.
QCoro::Task<Json> IdentityClient::updateRegistrationFlow(QString flowId, QString email, QString password)
{
    Json body = Json::object();
    body["method"] = "password";
    body["password"] = jsonOf(password);
    body["csrf_token"] = "";
    body["traits"] = Json::object({{"email", jsonOf(email)}});
    return send("POST", QStringLiteral("/self-service/registration"), std::move(flowId), std::move(body));
}

QCoro::Task<Json> IdentityClient::createVerificationFlow()
{
    return send("GET", QStringLiteral("/self-service/verification/api"), std::nullopt, std::nullopt);
}

QCoro::Task<Json> IdentityClient::sendVerificationCode(QString flowId, QString email)
{
    Json body = emailCodeBody(email);
    body["csrf_token"] = "";
    return send("POST", QStringLiteral("/self-service/verification"), std::move(flowId), std::move(body));
}

QCoro::Task<Json> IdentityClient::resendVerificationCode(QString flowId, QString email)
{
    return send("POST", QStringLiteral("/self-service/verification"), std::move(flowId), emailCodeBody(email));
}

// A normal return does not prove the code right: the caller has to read identityFlowState() of the
// answer.
QCoro::Task<Json> IdentityClient::submitVerificationCode(QString flowId, QString code)
{
    Json body = Json::object();
    body["method"] = "code";
    body["code"] = jsonOf(code);
    return send("POST", QStringLiteral("/self-service/verification"), std::move(flowId), std::move(body));
}

// The shape of the answer picks one branch and there is no falling through: an object whose "ui"
// holds no message gives the fallback even if it also has an "error". Of a list only the first
// element counts, with or without text.
QString identityErrorMessage(const Json &data)
{
    QString message;
    if (data.is_array()) {
        if (!data.empty())
            message = messageText(data.front());
    } else if (data.is_string()) {
        message = fromJsonText(data);
    } else if (const Json *ui = member(data, "ui"); ui && ui->is_object()) {
        message = firstMessageText(member(*ui, "messages"));
        // Messages on the whole form win over those on single fields. With an empty `ui.messages`
        // and a text only on the second node, that node's text is the result.
        if (message.isEmpty()) {
            if (const Json *nodes = member(*ui, "nodes"); nodes && nodes->is_array()) {
                for (const Json &node : *nodes) {
                    message = firstMessageText(member(node, "messages"));
                    if (!message.isEmpty())
                        break;
                }
            }
        }
    } else if (const Json *error = member(data, "error"); error && error->is_object()) {
        message = textMember(*error, "message");
    }
    // Text of blanks alone counts as no message, so the result is never empty; other text is
    // returned untrimmed.
    return message.trimmed().isEmpty() ? kIdentityFallbackMessage : message;
}

QString identityErrorMessage(const IdentityError &error)
{
    return error.status() ? identityErrorMessage(error.data()) : kIdentityFallbackMessage;
}

QString identityFailureText(const IdentityError &error)
{
    if (error.status() == 0)
        return error.cause().isEmpty() ? kIdentityFallbackMessage : error.cause();
    // A failing service rarely says why; a refusal always has its message or the fallback.
    const QString said = identityErrorMessage(error.data());
    // Comparing with the fallback is how a missing message is recognised. A 400 returns its
    // message or the fallback; a 503 with a plain message returns that message, while a 503 with
    // null data or markup goes on to the sentence built from the status.
    if (error.status() < 500 || (said != kIdentityFallbackMessage && !looksLikeMarkup(said.toUtf8())))
        return said;
    return serverFailureText(error.status(), kIdentityService);
}

// The error is taken by value because the coroutine may outlive the catch block it was called
// from.
QCoro::Task<QString> identityRefusal(QObject *context, IdentityError error)
{
    // Status 0 without a cause is not a service failure here, so it gives the fallback text to the
    // form and opens no dialog.
    if (!error.serviceFailed())
        co_return identityErrorMessage(error);
    // The dialog is awaited before "" is returned, so a caller resumes only once
    // showServiceError() is done.
    const QString message = identityFailureText(error);
    co_await showServiceError(context, message);
    co_return QString();
}

QString identityFlowId(const Json &flow)
{
    return textMember(flow, "id");
}

QString identityFlowState(const Json &flow)
{
    return textMember(flow, "state");
}

QString identitySessionToken(const Json &answer)
{
    return textMember(answer, "session_token");
}

// None means the answer does not say, which callers must keep apart from false. Each step tests
// the pointer before following it, so a session without an identity ends as none.
std::optional<bool> firstAddressVerified(const Json &loginAnswer)
{
    const Json *session = member(loginAnswer, "session");
    const Json *identity = session ? member(*session, "identity") : nullptr;
    const Json *addresses = identity ? member(*identity, "verifiable_addresses") : nullptr;
    if (!addresses || !addresses->is_array() || addresses->empty())
        return std::nullopt;
    const Json *verified = member(addresses->front(), "verified");
    if (!verified || !verified->is_boolean())
        return std::nullopt;
    return verified->get<bool>();
}

QString verificationFlowIdOf(const Json &registrationAnswer)
{
    const Json *items = member(registrationAnswer, "continue_with");
    if (!items || !items->is_array())
        return {};
    QString id;
    // There is no break, so a later match replaces an earlier one: flows "a" then "b" give "b". A
    // later match whose flow lacks an id resets the result to "", while one without any "flow"
    // leaves it as it was.
    for (const Json &item : *items) {
        if (textMember(item, "action") != QLatin1String("show_verification_ui"))
            continue;
        if (const Json *flow = member(item, "flow"))
            id = textMember(*flow, "id");
    }
    return id;
}

} // namespace qv
