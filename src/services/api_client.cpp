/*
 * Carries the backend's REST calls and puts their failures into words. The verb methods lead to
 * request(), which has answered() send the call and show a missing answer; send() builds the
 * message from the base URL and the current token. After a 401 under the login rule, request()
 * goes through waitForLogin() and repeats the call once. Calls that meet a 401 while a login page
 * is open share that login through m_login. The free functions are also used by the services to
 * judge the answers they get back.
 */
#include "services/api_client.h"

#include "services/app_session.h"
#include "services/pipeline_store.h"
#include "services/service_ui.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <optional>

namespace qv {

namespace {

// Holds the session's store changes while it lives (none without a session).
class StoreChangeHold {
public:
    // The shared pointer keeps the session alive, so the release reaches the same session that
    // took the hold.
    explicit StoreChangeHold(std::shared_ptr<AppSession> session) : m_session(std::move(session))
    {
        if (m_session)
            m_session->holdStoreChanges();
    }
    ~StoreChangeHold()
    {
        if (m_session)
            m_session->releaseStoreChanges();
    }
    // A copy would release a second time for a single hold.
    StoreChangeHold(const StoreChangeHold &) = delete;
    StoreChangeHold &operator=(const StoreChangeHold &) = delete;

private:
    std::shared_ptr<AppSession> m_session;
};

QString statusLine(const HttpResponse &response)
{
    return QStringLiteral("[%1, %2]").arg(response.statusCode).arg(response.text());
}

// The "message" (or "error") text of a JSON object, looked for in its "error" object too; "" when
// there is none.
QString messageMember(const Json &body)
{
    if (!body.is_object())
        return QString();
    // The first member that is a string or an object decides, and other types are passed over:
    // {"message": 5, "error": {"message": "Full"}} skips the number, enters the object and gives
    // "Full".
    for (const char *key : {"message", "error"}) {
        const auto it = body.find(key);
        if (it == body.end())
            continue;
        if (it->is_string())
            return fromJsonText(*it).trimmed();
        if (it->is_object())
            return messageMember(*it);
    }
    return QString();
}

} // namespace

// A lone "<" inside a sentence, as in "a < b", does not count as markup.
bool looksLikeMarkup(const QByteArray &body)
{
    return body.trimmed().startsWith('<') || body.contains("</") || body.contains("/>");
}

// Prefers the backend's own words, then a general text chosen by status. {"message": "Name taken"}
// with 409 gives "Name taken"; an HTML page with 502 gives the server failure text, and with 404
// the refusal text.
QString failedAnswerText(const HttpResponse &response)
{
    QString said;
    try {
        said = messageMember(parseJsonDocument(response.body));
    } catch (const std::exception &) {
        // A body that is not JSON may still be a plain sentence worth showing.
        if (!looksLikeMarkup(response.body))
            said = response.text().trimmed();
    }
    // Checked again because a JSON message can itself carry markup.
    if (!said.isEmpty() && !looksLikeMarkup(said.toUtf8()))
        return said;
    if (response.statusCode >= 500)
        return serverFailureText(response.statusCode);
    return QStringLiteral("The backend refused the request (status %1).").arg(response.statusCode);
}

QString serverFailureText(int status, const QString &service)
{
    return QStringLiteral("%1 could not answer (status %2). Please try again later.").arg(service).arg(status);
}

QString unreadableAnswerText(const HttpResponse &response, const QString &reason, const QString &service)
{
    if (looksLikeMarkup(response.body))
        return QStringLiteral("%1 answered with a web page instead of data. Please try again later.").arg(service);
    // Both values go in with one arg() call, so a "%1" inside either of them is not replaced in
    // turn.
    return QStringLiteral("%1's answer could not be read: %2").arg(service, reason);
}

// Does not return normally: once the dialog call has completed it throws, and code after a
// co_await of it can rely on that.
QCoro::Task<void> failShown(QObject *context, QString message)
{
    co_await showServiceError(context, message);
    throw StoreError::shown(message);
}

// An empty body or a JSON object counts as taken; an array or a web page is shown as unreadable
// and gives false. A refused status gives false without a dialog here, since request() reports
// error statuses itself. `response` is a reference and must live until the task completes.
QCoro::Task<bool> writeTaken(QObject *context, const HttpResponse &response)
{
    if (!response.accepted())
        co_return false;
    if (response.body.trimmed().isEmpty())
        co_return true;
    QString reason = QStringLiteral("it is not a JSON object");
    try {
        if (parseJsonDocument(response.body).is_object())
            co_return true;
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    const QString message = unreadableAnswerText(response, reason);
    co_await showServiceError(context, message);
    co_return false;
}

void ApiClient::LoginGate::open()
{
    // Moved out first, so that nothing a resumed coroutine does to m_waiters can disturb the loop.
    std::vector<std::coroutine_handle<>> waiters = std::move(m_waiters);
    m_waiters.clear();
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

ApiClient::ApiClient(QString baseUrl, RetryingHttpClient httpClient)
    : m_httpClient(std::move(httpClient)), m_baseUrl(std::move(baseUrl))
{ }

// request() calls shared_from_this(), which needs the client to be owned by a shared_ptr.
std::shared_ptr<ApiClient> ApiClient::create(QString baseUrl, RetryingHttpClient httpClient)
{
    return std::shared_ptr<ApiClient>(new ApiClient(std::move(baseUrl), std::move(httpClient)));
}

std::shared_ptr<AppSession> ApiClient::session() const
{
    // Searched from the newest back, so when the latest session is gone an earlier one that still
    // lives serves again.
    for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it)
        if (std::shared_ptr<AppSession> live = it->lock())
            return live;
    return nullptr;
}

void ApiClient::addSession(const std::shared_ptr<AppSession> &session)
{
    // Dropping expired entries on each call keeps the list from growing with every session opened.
    std::erase_if(m_sessions, [](const std::weak_ptr<AppSession> &s) { return s.expired(); });
    m_sessions.push_back(session);
}

QCoro::Task<HttpResponse> ApiClient::apiPost(QObject *context, QString path, std::optional<QString> body,
                                             UnauthorizedRule rule, std::function<bool()> abandoned)
{
    return request(Verb::post, context, std::move(path), std::move(body), rule, std::move(abandoned));
}

QCoro::Task<HttpResponse> ApiClient::apiGet(QObject *context, QString path)
{
    return request(Verb::get, context, std::move(path), std::nullopt, UnauthorizedRule::login);
}

QCoro::Task<HttpResponse> ApiClient::apiDelete(QObject *context, QString path)
{
    return request(Verb::del, context, std::move(path), std::nullopt, UnauthorizedRule::login);
}

QCoro::Task<HttpResponse> ApiClient::send(Verb verb, const QString &path, const std::optional<QString> &body,
                                          const std::function<bool()> &abandoned) const
{
    HttpRequest request;
    switch (verb) {
    case Verb::get: request.verb = QByteArrayLiteral("GET"); break;
    case Verb::post: request.verb = QByteArrayLiteral("POST"); break;
    case Verb::del: request.verb = QByteArrayLiteral("DELETE"); break;
    }
    request.url = QUrl(m_baseUrl + path);
    // Paths are made here from constants and checked ids; one that would take the token to
    // another origin ("@host", "//host") is refused before anything is sent.
    const QUrl base(m_baseUrl);
    // The path is checked as text as well as in the parsed URL, since one without its leading
    // slash could extend the host name. This function is not a coroutine, so the error is thrown
    // at the call itself, inside the try of answered().
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")) || !request.url.isValid()
        || request.url.scheme() != base.scheme() || request.url.host() != base.host()
        || request.url.port() != base.port() || !request.url.userInfo().isEmpty())
        throw TransportError(QStringLiteral("The request path does not stay on the backend; nothing was sent"));
    // Built from the token of this moment, so that a repeat after a login carries the new one.
    request.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_token.toUtf8()},
                       {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    if (body)
        request.body = body->toUtf8();
    request.abandoned = abandoned;
    return m_httpClient.send(std::move(request));
}

QCoro::Task<HttpResponse> ApiClient::request(Verb verb, QObject *context, QString path, std::optional<QString> body,
                                             UnauthorizedRule rule, std::function<bool()> abandoned)
{
    // Keeps the client alive across the waits below, even if its other owners let go.
    const std::shared_ptr<ApiClient> self = shared_from_this();
    // A POST without a view runs in the background: no login and no dialog, error statuses are
    // only printed, and a TransportError goes to the caller.
    const bool background = verb == Verb::post && !context;
    const QPointer<QObject> caller(context);

    if (background) {
        HttpResponse response = co_await send(verb, path, body, abandoned);
        if (response.statusCode > 399)
            printServiceLine(statusLine(response));
        co_return response;
    }
    // `caller` turns null when the view is destroyed, so whether there was a view at all is passed
    // separately. Here `context` is only compared, never dereferenced.
    HttpResponse response = co_await answered(verb, caller, context != nullptr, path, body, abandoned);
    if (response.statusCode == 401 && rule == UnauthorizedRule::login) {
        // The login's news (lists reload from the new store) waits for the repeat's answer: a
        // list read before it would show the pipeline without the write and be written back so.
        std::optional<StoreChangeHold> hold(std::in_place, session());
        co_await waitForLogin(caller.data(), response);
        // The repeat passes the same checks: a second 401 or an error after the login is shown too.
        response = co_await answered(verb, caller, context != nullptr, path, body, abandoned);
        // Released before the error dialog below is awaited. If the repeat throws, the destructor
        // of `hold` does it instead.
        hold.reset();
    }
    // A GET refused with 404 goes back unshown for the caller to explain, as fetchAccount() does;
    // the same status on a POST or DELETE is shown here.
    const bool shown = verb == Verb::get ? response.statusCode > 499 : response.statusCode > 399;
    if (shown) {
        if (caller) {
            const QString message = failedAnswerText(response);
            co_await showServiceError(caller.data(), message);
        } else {
            printServiceLine(statusLine(response));
        }
    }
    co_return response;
}

QCoro::Task<HttpResponse> ApiClient::answered(Verb verb, QPointer<QObject> caller, bool hasCaller, const QString &path,
                                              const std::optional<QString> &body,
                                              const std::function<bool()> &abandoned)
{
    std::optional<HttpResponse> response;
    QString noAnswer;
    try {
        response = co_await send(verb, path, body, abandoned);
    } catch (const TransportError &e) {
        // A caller without a view takes the error itself, as before any screen was there.
        if (!hasCaller)
            throw;
        // Only noted here, because co_await is not allowed inside a catch handler; the dialog
        // follows after it.
        noAnswer = e.message();
    }
    if (!response)
        co_await failShown(caller.data(), noAnswer);
    // The response is set here, since failShown() throws when there is none.
    co_return std::move(*response);
}

// Returns nothing about the outcome: request() repeats the call in every case, and a login that
// did not succeed shows up as the repeat's status.
QCoro::Task<void> ApiClient::waitForLogin(QObject *context, const HttpResponse &unauthorized)
{
    if (m_login) {
        // This copy keeps the gate alive while waiting, as the call that opened the login resets
        // m_login.
        const std::shared_ptr<LoginGate> gate = m_login;
        co_await gate->wait();
        co_return;
    }
    const auto openLogin = serviceUi().openLogin;
    const std::shared_ptr<AppSession> target = session();
    // Without a view, a login hook or a live session no page can be opened, so the repeat follows
    // at once.
    if (!context || !openLogin || !target) {
        printServiceLine(statusLine(unauthorized));
        co_return;
    }
    const auto gate = std::make_shared<LoginGate>();
    // Set before the wait, so that a 401 arriving while the page is open joins this login instead
    // of opening a second page.
    m_login = gate;
    try {
        co_await openLogin(context, target, m_wide);
    } catch (const std::exception &e) {
        // Caught so that the gate below is still opened and the waiting calls go on.
        printServiceLine(QStringLiteral("The login page could not be opened: %1").arg(QString::fromUtf8(e.what())));
    }
    // Cleared before the gate opens, because open() runs the waiters directly. One whose repeat
    // gets another 401 must start a new login, not wait at a gate that has already opened.
    if (m_login == gate)
        m_login.reset();
    gate->open();
}

} // namespace qv
