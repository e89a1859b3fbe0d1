#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

namespace qv {

// One request to the backend or the identity service, fully built.
struct HttpRequest {
    QByteArray verb; // "GET", "POST", "DELETE"
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers; // sent in this order
    std::optional<QByteArray> body;                   // none sends no body at all
    // Asked while the answer is awaited; true gives the request up at once (RequestAbandoned).
    std::function<bool()> abandoned;
};

// What came back: any status is an answer.
struct HttpResponse {
    int statusCode = 0;
    QByteArray body;

    QString text() const { return QString::fromUtf8(body); }
    // The service took the request (a 2xx status).
    bool accepted() const { return statusCode >= 200 && statusCode < 300; }
};

// No answer could be had: no connection, a refused connection, the time-out, a redirect to another
// origin. The message says so in words and never holds the request's headers or body.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(QString message) : std::runtime_error(message.toStdString()), m_message(std::move(message))
    { }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The caller gave the request up (its `abandoned` said so) before the answer was complete.
class RequestAbandoned : public TransportError {
public:
    RequestAbandoned() : TransportError(QStringLiteral("The request was cancelled")) { }
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Gives the answer, whatever its status; throws TransportError when there is none.
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

// Total time a backend or identity request may take, connection to last byte.
inline constexpr std::chrono::milliseconds kServiceRequestTimeout{30000};
// Answers above this size (after content decoding) are refused rather than held in memory.
inline constexpr qint64 kMaxServiceAnswerBytes = 64 * 1024 * 1024;
// Redirects one request follows, each within the request's origin.
inline constexpr int kMaxServiceRedirects = 20;

// HttpTransport on Qt Network. Redirects are followed only within the request's origin (scheme,
// host and port), so headers such as the session token never reach another host; the time-out is a
// deadline for the whole exchange, and an answer that could not be decoded whole is no answer. A
// request that may change something (any method but GET, HEAD and OPTIONS) goes out once: on a fresh
// connection, and never again by itself when that connection closes before the answer (that is a
// TransportError). Use on the thread that made it.
class NetworkTransport final : public HttpTransport {
public:
    explicit NetworkTransport(std::chrono::milliseconds timeout = kServiceRequestTimeout);
    ~NetworkTransport() override;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_timeout;
};

} // namespace qv
