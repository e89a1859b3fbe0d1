#include "services/api_client.h"

#include "services/service_ui.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace qv {

namespace {

QString statusLine(const HttpResponse &response)
{
    return QStringLiteral("[%1, %2]").arg(response.statusCode).arg(response.text());
}

} // namespace

void ApiClient::LoginGate::open()
{
    std::vector<std::coroutine_handle<>> waiters = std::move(m_waiters);
    m_waiters.clear();
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

ApiClient::ApiClient(QString baseUrl, RetryingHttpClient httpClient)
    : m_httpClient(std::move(httpClient)), m_baseUrl(std::move(baseUrl))
{ }

std::shared_ptr<ApiClient> ApiClient::create(QString baseUrl, RetryingHttpClient httpClient)
{
    return std::shared_ptr<ApiClient>(new ApiClient(std::move(baseUrl), std::move(httpClient)));
}

std::shared_ptr<AppSession> ApiClient::session() const
{
    for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it)
        if (std::shared_ptr<AppSession> live = it->lock())
            return live;
    return nullptr;
}

void ApiClient::addSession(const std::shared_ptr<AppSession> &session)
{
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
    const std::shared_ptr<ApiClient> self = shared_from_this();
    const bool background = verb == Verb::post && !context;
    const QPointer<QObject> caller(context);

    HttpResponse response = co_await send(verb, path, body, abandoned);

    if (background) {
        if (response.statusCode > 399)
            printServiceLine(statusLine(response));
        co_return response;
    }
    if (response.statusCode == 401 && rule == UnauthorizedRule::login) {
        co_await waitForLogin(caller.data(), response);
        co_return co_await send(verb, path, body, abandoned);
    }
    const bool shown = verb == Verb::get ? response.statusCode > 499 : response.statusCode > 399;
    if (shown) {
        if (caller)
            co_await showServiceError(caller.data(), response.text());
        else
            printServiceLine(statusLine(response));
    }
    co_return response;
}

QCoro::Task<void> ApiClient::waitForLogin(QObject *context, const HttpResponse &unauthorized)
{
    if (m_login) {
        const std::shared_ptr<LoginGate> gate = m_login;
        co_await gate->wait();
        co_return;
    }
    const auto openLogin = serviceUi().openLogin;
    const std::shared_ptr<AppSession> target = session();
    if (!context || !openLogin || !target) {
        printServiceLine(statusLine(unauthorized));
        co_return;
    }
    const auto gate = std::make_shared<LoginGate>();
    m_login = gate;
    try {
        co_await openLogin(context, target, m_wide);
    } catch (const std::exception &e) {
        printServiceLine(QStringLiteral("The login page could not be opened: %1").arg(QString::fromUtf8(e.what())));
    }
    if (m_login == gate)
        m_login.reset();
    gate->open();
}

} // namespace qv
