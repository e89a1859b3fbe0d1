#pragma once

#include "core/model/json.h"
#include "services/http_transport.h"
#include "services/retrying_http_client.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class AppSession;

// What a 401 answer leads to.
enum class UnauthorizedRule {
    login,  // open the login page, wait for it, send the request once more
    report, // an error status like any other: the login flow's own requests never wait for their page
};

// The one client of the REST backend, and the one place where a backend call's failure becomes the
// user's error dialog. Every request carries "Authorization: Bearer <token>" ("Bearer " alone before
// a login) and "Content-Type: application/json", built anew from the current token.
// - Error statuses are shown in the error dialog over the caller's context (GET only from 500 up,
//   so that a 404 means "nothing stored yet"), with the message the body carries or a sentence
//   naming the status, never the raw body; the answer is then returned, and the caller only stops.
// - No answer (refused, reset, timed out, a redirect elsewhere) is shown the same way and thrown as
//   StoreError::shown(); without a context it throws TransportError.
// - A 401 opens the login page for the session the client serves, waits for it to close, and sends
//   the same request once more with fresh headers; the repeat's answer passes the rules above. 401s
//   that arrive while that page is open wait for the same page.
// A context that is null or gone by the time of the answer makes the client print "[status, body]"
// instead of showing anything, and the 401 rule repeat at once.
// Answers that are not what the caller asked for go through readAnswer() and failShown().
//
// Shared-owned (create()); a pending request keeps the client alive.
class ApiClient : public std::enable_shared_from_this<ApiClient> {
public:
    static std::shared_ptr<ApiClient> create(QString baseUrl, RetryingHttpClient httpClient);

    const QString &baseUrl() const { return m_baseUrl; }

    // The window's wide-layout flag, written by the home page; the login page takes its form from it.
    bool wide() const { return m_wide; }
    void setWide(bool wide) { m_wide = wide; }

    // The session token; "" while logged out. Changed only by setSessionToken().
    const QString &token() const { return m_token; }
    void setToken(QString token) { m_token = std::move(token); }

    // The session the 401 rule logs in: the most recently created session that is still alive, so
    // that the end of a demo's session copy hands the rule back to the session it was copied from.
    std::shared_ptr<AppSession> session() const;
    // Called when a session is created.
    void addSession(const std::shared_ptr<AppSession> &session);

    // POST `body` (a JSON text; none sends no body). Without a context an error status is only
    // printed, a 401 included. Once `abandoned` gives true the request under way is aborted and
    // RequestAbandoned thrown.
    QCoro::Task<HttpResponse> apiPost(QObject *context, QString path, std::optional<QString> body = std::nullopt,
                                      UnauthorizedRule rule = UnauthorizedRule::login,
                                      std::function<bool()> abandoned = {});
    QCoro::Task<HttpResponse> apiGet(QObject *context, QString path);
    QCoro::Task<HttpResponse> apiDelete(QObject *context, QString path);

    // True while a login page opened by the 401 rule is open.
    bool isLoginOpen() const { return m_login != nullptr; }

private:
    enum class Verb { get, post, del };

    // Resumes the 401s that wait for the login page when it closes.
    class LoginGate {
    public:
        struct Awaiter {
            LoginGate *gate;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiters.push_back(waiter); }
            void await_resume() const noexcept { }
        };
        Awaiter wait() { return Awaiter{this}; }
        void open();

    private:
        std::vector<std::coroutine_handle<>> m_waiters;
    };

    ApiClient(QString baseUrl, RetryingHttpClient httpClient);

    QCoro::Task<HttpResponse> request(Verb verb, QObject *context, QString path, std::optional<QString> body,
                                      UnauthorizedRule rule, std::function<bool()> abandoned = {});
    QCoro::Task<HttpResponse> send(Verb verb, const QString &path, const std::optional<QString> &body,
                                   const std::function<bool()> &abandoned) const;
    // send() whose missing answer is shown over the caller and thrown as shown; a request made
    // without a caller gets the TransportError itself.
    QCoro::Task<HttpResponse> answered(Verb verb, QPointer<QObject> caller, bool hasCaller, const QString &path,
                                       const std::optional<QString> &body, const std::function<bool()> &abandoned);
    QCoro::Task<void> waitForLogin(QObject *context, const HttpResponse &unauthorized);

    RetryingHttpClient m_httpClient;
    QString m_baseUrl;
    bool m_wide = false;
    std::vector<std::weak_ptr<AppSession>> m_sessions; // in creation order
    QString m_token;
    std::shared_ptr<LoginGate> m_login; // set while the rule's login page is open
};

// What the error dialog says for an error status: the "message" (or "error") text of a JSON body, a
// plain-text body as it is, else a sentence naming the status; never markup.
QString failedAnswerText(const HttpResponse &response);
// What the error dialog says for an answer of `service` that is not what was asked (an HTML page,
// JSON cut short, a wrong shape); `reason` is the reader's complaint.
QString unreadableAnswerText(const HttpResponse &response, const QString &reason,
                             const QString &service = QStringLiteral("The backend"));
// What the error dialog says when `service` failed with a status from 500 up and said nothing usable.
QString serverFailureText(int status, const QString &service = QStringLiteral("The backend"));
// Whether a body is a page or fragment of markup (an HTML error page of a proxy), never shown.
bool looksLikeMarkup(const QByteArray &body);
// Shows `message` over `context` (printed when it is null or gone) and throws StoreError::shown(),
// which tells every caller on the way up that the user has been told.
QCoro::Task<void> failShown(QObject *context, QString message);
// Whether the backend took a write: a 2xx answer (its refusals the client has shown) whose body,
// when there is one, is a JSON object; a page or text in its place means some other server
// answered, which is shown over `context` as failShown does, without throwing.
QCoro::Task<bool> writeTaken(QObject *context, const HttpResponse &response);

// The record an answer holds, read from its bytes by `read` (a callable of `const QByteArray &`
// giving T); an answer that is not one is shown as failShown does.
template <typename T, typename Read>
QCoro::Task<T> readAnswerBytes(QObject *context, const HttpResponse &response, Read read)
{
    const QPointer<QObject> caller(context);
    std::optional<T> value;
    QString reason;
    try {
        value = read(response.body);
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!value) {
        const QString message = unreadableAnswerText(response, reason);
        co_await failShown(caller.data(), message);
    }
    co_return std::move(*value);
}

// The record an answer's JSON document holds, read by `read`.
template <typename T>
QCoro::Task<T> readAnswer(QObject *context, const HttpResponse &response, T (*read)(const Json &))
{
    return readAnswerBytes<T>(context, response,
                              [read](const QByteArray &body) { return read(parseJsonDocument(body)); });
}

// The same for a reader that parses the bytes itself, within limits of its own.
template <typename T>
QCoro::Task<T> readAnswer(QObject *context, const HttpResponse &response, T (*read)(const QByteArray &))
{
    return readAnswerBytes<T>(context, response, read);
}

} // namespace qv
