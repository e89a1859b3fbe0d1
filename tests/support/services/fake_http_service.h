#pragma once

// The common part of the loopback fakes: a QtHttpServer bound to 127.0.0.1 that logs every request,
// answers scripted replies per path before its own ones, and can stay silent or answer late.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>

namespace qv::test {

using FakeJson = nlohmann::ordered_json;

// A reply put in front of the fake's own answers for one method and path.
struct ScriptedAnswer {
    int status = 0; // 0: the fake's own answer (with the delay below)
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers; // extra headers (a redirect's Location)
    int times = 1;                                    // requests it answers; -1: all
    bool silent = false;                              // read the request, never answer
    bool reset = false;                               // read the request, then reset the connection
    int delayMs = 0;                                  // answer this much later
};

struct LoggedRequest {
    QByteArray method;
    QString path;  // as sent, percent-encoded
    QString query; // as sent, percent-encoded
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString route;  // the path with ids and codes replaced ("/v1/pipelines/{id}")
    int status = 0; // 0 while unanswered or silent
    quint16 clientPort = 0; // the client's end of the connection it came on

    std::optional<QByteArray> header(const QByteArray &name) const;
    // The body decoded; null when it is not JSON.
    FakeJson json() const;
    // The query parameter, percent-decoded.
    QString queryValue(const QString &name) const;
};

// How the whole service fails, ahead of the scripts and its own answers.
enum class FailureMode {
    none,
    stopped,     // not listening: connections are refused
    errorStatus, // every request answered 500 with a JSON message
    html,        // every request answered 200 with an HTML page, as a captive portal does
    silent,      // every request read and never answered
    reset,       // every request read whole, then its connection reset before any answer, as a
                 // proxy that loses its upstream does
};

class FakeHttpService : public QAbstractHttpServer {
public:
    // Listens on 127.0.0.1 (any free port when 0); `name` starts every printed line.
    explicit FakeHttpService(QString name, quint16 port = 0);
    ~FakeHttpService() override;

    quint16 port() const { return m_port; }
    QString url() const; // "http://127.0.0.1:<port>"

    void script(const QByteArray &method, const QString &path, ScriptedAnswer answer);
    // The answer every request gets in `mode` (errorStatus, html, silent or reset).
    static ScriptedAnswer failingAnswer(FailureMode mode);
    // Fails every later request of one route in `mode`; stopped closes the whole service, as fail().
    void failRoute(const QByteArray &method, const QString &path, FailureMode mode);
    // Fails every later request in `mode` (stopped: the port is closed for good).
    void fail(FailureMode mode);
    FailureMode failureMode() const { return m_failure; }
    // The message of the errorStatus mode's JSON body.
    static constexpr const char *kFailureMessage = "internal failure";
    void clearScripts() { m_scripts.clear(); }

    // Every request, oldest first (at most kMaxLog; older ones are dropped).
    const QList<LoggedRequest> &log() const { return m_log; }
    QList<LoggedRequest> requests(const QByteArray &method, const QString &path) const;
    // The "METHOD path?query" of every request that may change something (not GET, HEAD or OPTIONS)
    // and arrived more than once, with how often it arrived.
    QStringList repeatedChanges() const;
    void clearLog() { m_log.clear(); }

    // Called with one line per answered request: method, route and status; never a body or header.
    std::function<void(const QString &line)> onRequestLine;

    static constexpr qsizetype kMaxLog = 10000;

protected:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<std::pair<QByteArray, QByteArray>> headers;
    };
    // The fake's own answer.
    virtual Answer answer(const LoggedRequest &request) = 0;
    // The route of a path for the printed lines: ids, codes and tokens replaced by names.
    virtual QString routeOf(const QString &encodedPath) const = 0;

    static Answer json(int status, const FakeJson &body);
    static Answer text(int status, const QByteArray &body);
    // The path's segments, percent-decoded ("/v1/a%3Ab" -> {"v1", "a:b"}).
    static QStringList segments(const QString &encodedPath);

    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void write(QTcpSocket *socket, const Answer &answer, qsizetype logIndex);

    QString m_name;
    quint16 m_port = 0;
    FailureMode m_failure = FailureMode::none;
    QHash<QString, QList<ScriptedAnswer>> m_scripts; // "METHOD path"
    QList<LoggedRequest> m_log;
    qsizetype m_dropped = 0; // log entries dropped from the front
};

} // namespace qv::test
