/*
 * Takes a request through logging, failure and reply. handleRequest() records it, then picks the
 * reply from the service-wide failure mode, else from the first script with uses left for its
 * method and path, else from the derived fake's answer(). write() sends the reply and enters its
 * status in the log. A reply can go out later than its request was logged, so the two are tied by
 * a running index that stays right when old entries are dropped.
 */
#include "support/services/fake_http_service.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

#include <sys/socket.h>

namespace qv::test {

namespace {

// These exact upper-case names form the script keys and the logged methods, so script() and
// requests() must be given "GET", not "get".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

// A status not listed still gives a well-formed status line, such as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// Header names are compared without regard to case; of repeated headers the first one is given.
std::optional<QByteArray> LoggedRequest::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

// The last argument turns exceptions off: a malformed or empty body gives a discarded value, for
// which is_object() is false, so callers test the type before reading.
FakeJson LoggedRequest::json() const
{
    return FakeJson::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

// A missing parameter gives an empty text. "a%20b" is read as "a b", but a plus sign stays a plus
// sign.
QString LoggedRequest::queryValue(const QString &name) const
{
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

// With port 0 the system picks a free one, and listen() returns the port in use, which url() then
// gives out. It returns 0 on failure, and the exception stops the test from going on with an
// unusable address.
FakeHttpService::FakeHttpService(QString name, quint16 port) : m_name(std::move(name))
{
    m_port = listen(QHostAddress(QHostAddress::LocalHost), port);
    if (m_port == 0)
        throw std::runtime_error("the fake service cannot listen on 127.0.0.1");
}

FakeHttpService::~FakeHttpService() = default;

// Closing the servers only refuses new connections; those already open are ended by
// handleRequest() when their next request comes. Setting another mode afterwards does not open the
// port again.
void FakeHttpService::fail(FailureMode mode)
{
    m_failure = mode;
    if (mode == FailureMode::stopped)
        for (QTcpServer *server : servers())
            server->close();
}

// Made for errorStatus, html, reset and silent; another mode would come out as silent, so
// handleRequest() rules out none and stopped first. The -1 keeps the answer from being used up
// when failRoute() stores it as a script.
ScriptedAnswer FakeHttpService::failingAnswer(FailureMode mode)
{
    ScriptedAnswer failing;
    failing.times = -1;
    if (mode == FailureMode::errorStatus) {
        failing.status = 500;
        // The message is put between the quotes without escaping, so it must not hold characters
        // that JSON has to escape.
        failing.body = QByteArray(R"({"message": ")") + kFailureMessage + "\"}";
    } else if (mode == FailureMode::html) {
        failing.status = 200;
        failing.body = "<!DOCTYPE html><html><head><title>Sign in</title></head><body><p>Sign in to the "
                       "network</p></body></html>";
        failing.contentType = "text/html";
    } else if (mode == FailureMode::reset) {
        failing.reset = true;
    } else {
        failing.silent = true;
    }
    return failing;
}

// The failure joins the end of the route's queue: scripts set earlier are used up first, and those
// added later are not reached, since this one does not run out.
void FakeHttpService::failRoute(const QByteArray &method, const QString &path, FailureMode mode)
{
    if (mode == FailureMode::stopped)
        fail(mode);
    else
        script(method, path, failingAnswer(mode));
}

QString FakeHttpService::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// The path is matched as sent, percent-encoded and without its query. Scripts for one key queue
// up: with `times` of 2 and then 1, requests one and two get the first, the third gets the second,
// and the fourth gets the fake's own answer.
void FakeHttpService::script(const QByteArray &method, const QString &path, ScriptedAnswer answer)
{
    m_scripts[QString::fromLatin1(method) + QLatin1Char(' ') + path].append(std::move(answer));
}

// Bodies are not compared, so two different POSTs to one address count as a repeat, shown for
// example as "POST /v1/autofill x2". Requests no longer in the log are not counted.
QStringList FakeHttpService::repeatedChanges() const
{
    QHash<QString, int> seen;
    for (const LoggedRequest &r : m_log)
        if (r.method != "GET" && r.method != "HEAD" && r.method != "OPTIONS")
            ++seen[QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path
                   + (r.query.isEmpty() ? QString() : QLatin1Char('?') + r.query)];
    QStringList out;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > 1)
            out.append(QStringLiteral("%1 x%2").arg(it.key()).arg(it.value()));
    // A hash has no fixed order; sorting lets a test compare the list directly.
    out.sort();
    return out;
}

QList<LoggedRequest> FakeHttpService::requests(const QByteArray &method, const QString &path) const
{
    QList<LoggedRequest> out;
    for (const LoggedRequest &r : m_log)
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

FakeHttpService::Answer FakeHttpService::json(int status, const FakeJson &body)
{
    return Answer{status, QByteArray::fromStdString(body.dump()), "application/json", {}};
}

FakeHttpService::Answer FakeHttpService::text(int status, const QByteArray &body)
{
    return Answer{status, body, "text/plain", {}};
}

// Splits before decoding, so an encoded slash stays inside its segment: "/v1/pipelines/a%2Fb"
// gives "v1", "pipelines" and "a/b". Doubled and trailing slashes add no segments.
QStringList FakeHttpService::segments(const QString &encodedPath)
{
    QStringList out;
    for (const QString &s : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out.append(QUrl::fromPercentEncoding(s.toLatin1()));
    return out;
}

bool FakeHttpService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A connection kept open from before the stop ends as a stopped server's would.
    if (m_failure == FailureMode::stopped) {
        // Queued, so that the socket is not torn down while the server is still inside this call
        // for it.
        QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
        return true;
    }
    LoggedRequest logged;
    logged.method = methodName(request.method());
    logged.path = request.url().path(QUrl::FullyEncoded);
    logged.query = request.url().query(QUrl::FullyEncoded);
    logged.headers = request.headers();
    logged.body = request.body();
    logged.clientPort = socket->peerPort();

    std::optional<ScriptedAnswer> scripted;
    // Set before the scripts are looked at, so a service-wide failure leaves their remaining uses
    // untouched.
    if (m_failure != FailureMode::none && m_failure != FailureMode::stopped)
        scripted = failingAnswer(m_failure);
    const QString key = QString::fromLatin1(logged.method) + QLatin1Char(' ') + logged.path;
    if (auto it = m_scripts.find(key); !scripted && it != m_scripts.end()) {
        // Used-up scripts stay in the list with `times` 0 and are passed over. The copy is taken
        // before counting down, and -1 is left as it is.
        for (qsizetype i = 0; i < it->size(); ++i) {
            ScriptedAnswer &s = (*it)[i];
            if (s.times == 0)
                continue;
            scripted = s;
            if (s.times > 0)
                --s.times;
            break;
        }
    }

    // A scripted status or silence stands in for the fake's own answer, which then changes nothing.
    logged.route = routeOf(logged.path);
    // With a script that sets only a delay, answer() runs here at once: the fake's data changes on
    // arrival and just the reply is late.
    Answer reply;
    if (scripted && (scripted->silent || scripted->reset || scripted->status != 0))
        reply = Answer{scripted->status, scripted->body, scripted->contentType, scripted->headers};
    else
        reply = answer(logged);

    if (m_log.size() >= kMaxLog) {
        m_log.removeFirst();
        ++m_dropped;
    }
    m_log.append(logged);
    // Counts dropped entries too, so it still names this request after the front has moved. After
    // 10001 requests one entry is dropped and 10000 are kept, which makes the index 10000 and the
    // position 9999.
    const qsizetype index = m_dropped + m_log.size() - 1;

    if (scripted && scripted->silent)
        return true; // the connection stays open and unanswered until the fake ends
    if (scripted && scripted->reset) {
        // A linger time of 0 makes the close a reset (RST) rather than an orderly end.
        QMetaObject::invokeMethod(
            socket,
            [socket] {
                // Has to be set before abort(), which gives up the descriptor.
                const linger now{1, 0};
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
                socket->abort();
            },
            Qt::QueuedConnection);
        return true;
    }
    if (scripted && scripted->delayMs > 0) {
        // The client may hang up during the delay, so the socket is held by a QPointer and
        // checked. With `this` as context the timer does not fire once the fake is gone.
        QTimer::singleShot(scripted->delayMs, this, [this, socket = QPointer<QTcpSocket>(socket), reply, index] {
            if (socket)
                write(socket, reply, index);
        });
        return true;
    }
    write(socket, reply, index);
    return true;
}

// The index -1 matches no log entry, so this reply is neither logged nor reported to
// onRequestLine.
void FakeHttpService::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    write(socket, text(404, "Not Found"), -1);
}

// The connection is left open after the reply, so Content-Length, counted in bytes, tells the
// client where the body ends. Extra headers are added as given and should not repeat the two
// written here.
void FakeHttpService::write(QTcpSocket *socket, const Answer &answer, qsizetype index)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    out += "Content-Type: " + answer.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += answer.body;
    socket->write(out);

    // Turns the running index back into a position. It is negative when the entry was dropped
    // during a delay, for example index 0 with 3 dropped; the reply has gone out by then, but no
    // status is recorded.
    const qsizetype at = index - m_dropped;
    if (index >= 0 && at >= 0 && at < m_log.size()) {
        LoggedRequest &logged = m_log[at];
        logged.status = answer.status;
        if (onRequestLine)
            onRequestLine(QStringLiteral("%1: %2 %3 -> %4")
                              .arg(m_name, QString::fromLatin1(logged.method), logged.route)
                              .arg(answer.status));
    }
}

} // namespace qv::test
