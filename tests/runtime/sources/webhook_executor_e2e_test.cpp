/*
 * Runs webhook requests against a small HTTP server on the loopback address and checks both the
 * bytes that arrive and the text that comes back for the cell. A test gives LoopbackServer a
 * handler, points a configuration at its url() and calls fetch, which runs the request for one row
 * to its end. The server lives on the test's thread, so it answers only while awaitTask or
 * waitUntil runs the event loop. A request that cannot be built throws RunError and a cancel
 * throws RunCancelled, while a refused address or a failed transfer becomes the cell's text.
 */
#include "runtime/sources/webhook_executor.h"

#include "core/model/schema_context.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/sources/webhook_transport.h"
#include "support/await_task.h"
#include "support/run_table.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include <sys/socket.h>

namespace qv {
namespace {

using test::awaitTask;
using test::T;

// ---- A loopback HTTP/1.1 server that records what it receives -------------------------------------

struct SeenRequest {
    QByteArray method;
    QByteArray path;
    // A list of pairs rather than a map, so that a header sent twice stays visible as two entries
    // in the order of arrival.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // HTTP header names do not depend on case, so "content-type" and "Content-Type" count as the
    // same name here.
    QList<QByteArray> values(const QByteArray &name) const
    {
        QList<QByteArray> out;
        for (const auto &[n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                out.append(v);
        return out;
    }
    // Tells a header that was not sent (nullopt) from one sent with an empty value. Of a repeated
    // header it gives the first value, so a check for duplicates has to use values().
    std::optional<QByteArray> header(const QByteArray &name) const
    {
        const QList<QByteArray> all = values(name);
        return all.isEmpty() ? std::nullopt : std::optional<QByteArray>(all.first());
    }
};

// The tests fill this by position: status, content type, body, mode. Not every mode uses all of
// it: silent and reset send nothing, and the trickling and huge modes send the status and the type
// but replace the body with their own.
struct CannedReply {
    enum class Mode {
        normal,       // status, headers and the whole body at once
        silent,       // reads the request and never answers
        trickle,      // announces 1000 bytes and sends one every 50 ms
        streamedHuge, // 11 MiB without a Content-Length, then closes
        declaredHuge, // announces 11 MiB and sends none of it
        reset,        // reads the whole request, then resets the connection before any answer
    };
    int status = 200;
    QByteArray contentType = "text/plain";
    QByteArray body;
    Mode mode = Mode::normal;
};

// Collects the bytes of each connection until a request is complete, records it, asks the handler
// for a reply and writes that in the way its mode says. The handler is called once per request, so
// a handler that counts its calls can answer a repeated request differently. The slots hold this,
// so the object has to stay where it was built.
class LoopbackServer {
public:
    using Handler = std::function<CannedReply(const SeenRequest &)>;

    explicit LoopbackServer(Handler handler = {}) : m_handler(std::move(handler))
    {
        if (!m_handler)
            m_handler = [](const SeenRequest &) { return CannedReply{200, "text/plain", "ok"}; };
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it gives null.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // No port is named, so the system picks a free one and servers of different tests do not
        // collide. ADD_FAILURE is used because the fatal ASSERT macros return from the function
        // and cannot be used in a constructor.
        if (!m_server.listen(QHostAddress::LocalHost))
            ADD_FAILURE() << "loopback server could not listen";
    }

    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    const std::vector<SeenRequest> &seen() const { return m_seen; }

private:
    // Sets a connection up. The buffer is shared with the slot and lives as long as the slot's
    // connection to the socket, since a request may arrive in several pieces. The socket deletes
    // itself once it is disconnected.
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // The blank line ends the headers. Until it has arrived nothing is parsed, and the
            // next readyRead starts again from the front of the buffer with more bytes in it.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            SeenRequest request;
            // Splitting at LF leaves a CR at the end of each line, which trimmed() takes off.
            // "POST /hook HTTP/1.1" then gives the method "POST" and the path "/hook".
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            // Stays 0 when the request names no Content-Length, and the request then counts as
            // complete at the end of its headers.
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // The 4 is the length of the blank line's "\r\n\r\n". With the headers ending at 100
            // and a body of 7 bytes, 111 bytes are needed, and a shorter buffer waits for more.
            // Since parsing wrote to a local request, nothing has been recorded by then.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            // Emptied before the answer, so that another request on the same connection is not
            // read as a continuation of this one.
            buffer->clear();
            // Recorded before the handler and the answer, so a request that is then reset or left
            // without an answer still counts as seen.
            m_seen.push_back(request);
            answer(socket, m_handler(request));
        });
    }

    // Writes the reply for one mode. The content type goes out as it stands, so a test can add a
    // further header line by putting a line break into it.
    static void answer(QTcpSocket *socket, const CannedReply &reply)
    {
        const QByteArray statusLine = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
        const QByteArray type = "Content-Type: " + reply.contentType + "\r\n";
        switch (reply.mode) {
        case CannedReply::Mode::normal:
            // The length is counted in bytes, as HTTP asks: "caf\xC3\xA9" counts 5, although it
            // shows four letters.
            socket->write(statusLine + type + "Content-Length: " + QByteArray::number(reply.body.size())
                          + "\r\nConnection: close\r\n\r\n" + reply.body);
            // Closes after the bytes still waiting have been written, so the whole body gets
            // through. abort() would drop them.
            socket->disconnectFromHost();
            return;
        // The connection stays open, so the client gets neither data nor an error and has to end
        // the wait by its own limit.
        case CannedReply::Mode::silent: return;
        case CannedReply::Mode::trickle: {
            socket->write(statusLine + type + "Content-Length: 1000\r\n\r\n");
            // The timer belongs to the socket and goes away with it, so it cannot write to a
            // deleted one. At one byte every 50 ms the announced 1000 bytes would take about 50 s,
            // and data keeps arriving all that time, so a limit on idle time alone would not end
            // it.
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(50);
            return;
        }
        case CannedReply::Mode::streamedHuge:
            // Without a Content-Length the end of the body is the end of the connection. The
            // client cannot know the size beforehand and has to count what it receives.
            socket->write(statusLine + type + "Connection: close\r\n\r\n");
            socket->write(QByteArray(11 * 1024 * 1024, 'a'));
            socket->disconnectFromHost();
            return;
        case CannedReply::Mode::declaredHuge:
            // The connection stays open and no body follows, so the size can be refused from the
            // header alone. A client that waited for the bytes would run into its time-out and
            // report that instead.
            socket->write(statusLine + type + "Content-Length: " + QByteArray::number(11 * 1024 * 1024) + "\r\n\r\n");
            return;
        case CannedReply::Mode::reset: {
            // A linger time of 0 makes the close a reset (RST) rather than an orderly end.
            const linger now{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            // Closes at once without an orderly end. The linger option has to be set before this,
            // because afterwards the socket has no descriptor to set it on.
            socket->abort();
            return;
        }
        }
    }

    QTcpServer m_server;
    Handler m_handler;
    std::vector<SeenRequest> m_seen;
};

// A port nothing listens on: bound once, then released.
quint16 closedPort()
{
    // The port number is read while the probe still listens. The probe's destructor then frees the
    // port on return, so a connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Sets just the method and the address. The other fields keep the defaults of WebhookConfig, and
// the tests change those they are about.
WebhookConfig configFor(const QString &url, WebhookMethod method = WebhookMethod::get)
{
    WebhookConfig config;
    config.method = method;
    config.url = url;
    return config;
}

// A table with the columns "name" and "url" and one row per given name.
RunState nameTable(std::initializer_list<std::vector<FormulaValue>> rows)
{
    return test::runTable({{"name", ColumnType::text}, {"url", ColumnType::text}}, rows);
}

// Runs the request for one row and returns the cell's text, or throws what the task throws. The
// references stay valid because the task is finished before this returns. waitMs limits how long
// the test waits and is separate from the request's own config.timeout. A null context means a run
// that cannot be cancelled.
QString fetch(WebhookExecutor &executor, const RunState &state, const WebhookConfig &config, std::size_t row = 0,
              const RunContext *context = nullptr, int waitMs = 15000)
{
    return awaitTask(fetchWebhookValue(executor, state, config, state.rows.row(row), context), waitMs);
}

// ---- Request building -------------------------------------------------------------------------------

TEST(WebhookExecutorE2E, SendsTheMethodBodyAndContentTypeEachConfigurationAsksFor)
{
    struct Case {
        const char *label;
        WebhookMethod method;
        QString body;
        QList<QPair<QString, QString>> headers;
        QByteArray sentMethod;
        QByteArray sentBody;
        // nullopt means that the header must be absent, which is a different expectation from an
        // empty value.
        std::optional<QByteArray> contentType;
    };
    // The default JSON type is expected only where a body is sent and the configuration names no
    // type. The configured name is in lower case on purpose, to show that it is recognised
    // whatever its case. A GET drops its body and with it the type.
    const std::vector<Case> cases = {
        {"post without body", WebhookMethod::post, "", {}, "POST", "", std::nullopt},
        {"post with body",
         WebhookMethod::post,
         R"({"a":1})",
         {},
         "POST",
         R"({"a":1})",
         QByteArray("application/json; charset=UTF-8")},
        {"configured type wins",
         WebhookMethod::put,
         "plain",
         {{"content-type", "text/plain"}},
         "PUT",
         "plain",
         QByteArray("text/plain")},
        {"get never sends the body", WebhookMethod::get, "ignored", {}, "GET", "", std::nullopt},
        {"delete carries its body",
         WebhookMethod::delete_,
         "gone",
         {},
         "DELETE",
         "gone",
         QByteArray("application/json; charset=UTF-8")},
        {"patch", WebhookMethod::patch, "p", {}, "PATCH", "p", QByteArray("application/json; charset=UTF-8")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own server, so seen() holds the requests of that case alone and the
        // count of 1 below is exact.
        LoopbackServer server;
        WebhookExecutor executor;
        const RunState state = nameTable({{T("Ann"), T("")}});
        WebhookConfig config = configFor(server.url(QStringLiteral("/hook")), c.method);
        config.body = c.body;
        config.headers = c.headers;
        EXPECT_EQ(fetch(executor, state, config), QStringLiteral("ok"));
        ASSERT_EQ(server.seen().size(), 1u);
        const SeenRequest &seen = server.seen()[0];
        EXPECT_EQ(seen.method, c.sentMethod);
        EXPECT_EQ(seen.path, QByteArray("/hook"));
        EXPECT_EQ(seen.body, c.sentBody);
        // header() looks at the first value only, so a default type sent beside the configured one
        // would slip past the next check. This one catches it.
        EXPECT_LE(seen.values("Content-Type").size(), 1);
        EXPECT_EQ(seen.header("Content-Type"), c.contentType);
    }
}

TEST(WebhookExecutorE2E, PlainHeadersAsTheyStandAndFormulaHeadersAndUrlPerRow)
{
    LoopbackServer server;
    WebhookExecutor executor;
    // The addresses are cells of the rows, so the one configuration reaches "/a" for row 0 and
    // "/b" for row 1.
    const RunState state = nameTable({{T("ann"), FormulaValue::text(server.url(QStringLiteral("/a")))},
                                      {T("bob"), FormulaValue::text(server.url(QStringLiteral("/b")))}});
    WebhookConfig config = configFor(QStringLiteral("=COLUMN(\"url\")"));
    // A leading "=" makes a value a formula. The "=" inside "Bearer s3cr=t" does not, so that
    // header goes out unchanged for both rows, while X-Name is worked out per row as ANN and BOB.
    config.headers = {{"Authorization", "Bearer s3cr=t"}, {"X-Name", "=UPPER(COLUMN(\"name\"))"}};
    EXPECT_EQ(fetch(executor, state, config, 0), QStringLiteral("ok"));
    EXPECT_EQ(fetch(executor, state, config, 1), QStringLiteral("ok"));
    ASSERT_EQ(server.seen().size(), 2u);
    EXPECT_EQ(server.seen()[0].path, QByteArray("/a"));
    EXPECT_EQ(server.seen()[1].path, QByteArray("/b"));
    for (const SeenRequest &seen : server.seen())
        EXPECT_EQ(seen.header("Authorization"), QByteArray("Bearer s3cr=t"));
    EXPECT_EQ(server.seen()[0].header("X-Name"), QByteArray("ANN"));
    EXPECT_EQ(server.seen()[1].header("X-Name"), QByteArray("BOB"));
}

TEST(WebhookExecutorE2E, BodyTemplateFillsCellsAndVariablesAndWritesUnknownForEmptyValues)
{
    LoopbackServer server;
    WebhookExecutor executor;
    // A cell read from an empty field is the text "": it sends "UNKNOWN" as a cell of no value does.
    RunState state = nameTable({{T("Zoë"), T("")}, {FormulaValue(), T("")}, {test::N(2.5), T("")}, {T(""), T("")}});
    // An integer is written without a fraction. Its placeholder stands outside quotes in the
    // template, so the body holds the JSON number 7.
    state.variables.insert(QStringLiteral("v1"), test::I(7));
    state.variables.insert(QStringLiteral("blank"), FormulaValue());
    WebhookConfig config = configFor(server.url(), WebhookMethod::post);
    // The four parts cover a cell, a variable with a value, a variable without one and a
    // placeholder of an unknown kind. The unknown kind leaves nothing behind, where an empty value
    // gives "UNKNOWN".
    config.body = QStringLiteral(R"({"n":"{::COLUMN:name}","v":{::VAR:v1},"b":"{::VAR:blank}","x":"{::OTHER:name}"})");
    for (std::size_t row = 0; row < state.rows.rowCount(); ++row)
        EXPECT_EQ(fetch(executor, state, config, row), QStringLiteral("ok"));
    ASSERT_EQ(server.seen().size(), 4u);
    // Reading the bytes as UTF-8 gives back "Zoë", so this checks the encoding of the body as well
    // as the filling.
    EXPECT_EQ(QString::fromUtf8(server.seen()[0].body), QStringLiteral(R"({"n":"Zoë","v":7,"b":"UNKNOWN","x":""})"));
    EXPECT_EQ(server.seen()[1].body, QByteArray(R"({"n":"UNKNOWN","v":7,"b":"UNKNOWN","x":""})"));
    EXPECT_EQ(server.seen()[2].body, QByteArray(R"({"n":"2.5","v":7,"b":"UNKNOWN","x":""})"));
    EXPECT_EQ(server.seen()[3].body, QByteArray(R"({"n":"UNKNOWN","v":7,"b":"UNKNOWN","x":""})"));
}

TEST(WebhookExecutorE2E, RequestsThatCannotBeBuiltEndTheRunAndSendNothing)
{
    // One server serves all the cases, so the single check at the end shows that none of them sent
    // anything.
    LoopbackServer server;
    struct Case {
        const char *label;
        QString url;
        QString body;
        QList<QPair<QString, QString>> headers;
    };
    const std::vector<Case> cases = {
        {"unknown column in body", server.url(), "{::COLUMN:nope}", {}},
        {"variable without value", server.url(), "{::VAR:missing}", {}},
        {"url formula giving a number", "=COLUMN(\"n\")", "", {}},
        {"url formula on an empty cell", "=COLUMN(\"e\")", "", {}},
        {"header formula that fails", server.url(), "", {{"X", "=COLUMN(\"nope\")"}}},
    };
    // The row holds the number 1 and a cell without a value. A formula address must give text: the
    // number is refused instead of being turned into "1", and so is the empty cell.
    RunState state =
        test::runTable({{"n", ColumnType::number}, {"e", ColumnType::text}}, {{test::N(1), FormulaValue()}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WebhookExecutor executor;
        WebhookConfig config = configFor(c.url, WebhookMethod::post);
        config.body = c.body;
        config.headers = c.headers;
        // These mistakes lie in the configuration or its values and end the run, unlike a failed
        // transfer, which leaves its message in the cell.
        EXPECT_THROW(fetch(executor, state, config), RunError);
    }
    EXPECT_TRUE(server.seen().empty());
}

// ---- Answers --------------------------------------------------------------------------------------

TEST(WebhookExecutorE2E, KeepsThePartOfTheAnswerTheValueTypeAsksFor)
{
    struct Case {
        const char *label;
        CannedReply reply;
        WebhookValueType valueType;
        QString jsonPath;
        bool strip;
        QString expected;
        // Set for the messages of which only the beginning is fixed here, so the details that
        // follow may change without breaking the test.
        bool prefixOnly = false;
    };
    using VT = WebhookValueType;
    // A 404 or 500 is an answer like any other: its status or content is kept. A JSON content is
    // embedded as JSON in the combined form, a plain word as a string. JSONPath matches are joined
    // with commas, so the ids give "1,2"; 1.0 keeps its fraction, and nested values are written
    // without quotes, as {k: v}. A bad query or a body that is not JSON gives a message as the
    // cell's text.
    const std::vector<Case> cases = {
        {"status of a 404", {404, "text/html", "<p>missing</p>"}, VT::statusCode, "", false, "404"},
        {"content of a 500", {500, "text/plain", "boom"}, VT::content, "", false, "boom"},
        {"content stripped", {200, "text/html", "<p>Hi <b>there</b></p>"}, VT::content, "", true, "Hi there"},
        {"status and plain word",
         {200, "text/plain", "hello"},
         VT::statusAndContent,
         "",
         false,
         R"({"status_code":200,"content":"hello"})"},
        {"status and JSON",
         {201, "application/json", R"({"a":[1,2.5]})"},
         VT::statusAndContent,
         "",
         false,
         R"({"status_code":201,"content":{"a":[1,2.5]}})"},
        {"json path ids", {200, "application/json", R"([{"id":1},{"id":2}])"}, VT::jsonPath, "$[*].id", false, "1,2"},
        {"json path text forms",
         {200, "application/json", R"([1.0,"a",{"k":"v"},[true,null]])"},
         VT::jsonPath,
         "$[*]",
         false,
         "1.0,a,{k: v},[true, null]"},
        {"json path on non-JSON",
         {200, "text/plain", "hello"},
         VT::jsonPath,
         "$[*].id",
         false,
         "Answer is not JSON",
         true},
        {"invalid query", {200, "application/json", "[]"}, VT::jsonPath, "$[", false, "Invalid JSONPath query", true},
        {"latin-1 charset", {200, "text/plain; charset=ISO-8859-1", "caf\xE9"}, VT::content, "", false, "café"},
        {"no charset reads UTF-8", {200, "text/plain", "caf\xC3\xA9"}, VT::content, "", false, "café"},
        {"unknown charset reads UTF-8",
         {200, "text/plain; charset=x-nothing", "caf\xC3\xA9"},
         VT::content,
         "",
         false,
         "café"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The handler refers to the loop's case instead of copying it, which works because the
        // server is gone before the next case begins.
        LoopbackServer server([&](const SeenRequest &) { return c.reply; });
        WebhookExecutor executor;
        const RunState state = nameTable({{T("a"), T("")}});
        WebhookConfig config = configFor(server.url());
        config.valueType = c.valueType;
        config.jsonPath = c.jsonPath;
        config.strip = c.strip;
        const QString value = fetch(executor, state, config);
        if (c.prefixOnly)
            EXPECT_TRUE(value.startsWith(c.expected)) << value.toStdString();
        else
            EXPECT_EQ(value, c.expected);
    }
}

TEST(WebhookExecutorE2E, FailuresBecomeTheCellTextAndRefusedRequestsSendNothing)
{
    using Mode = CannedReply::Mode;
    struct Case {
        const char *label;
        Mode mode;
        QString url; // "" = the server's
        QList<QPair<QString, QString>> headers;
        int timeout;
        QString expectedPrefix;
        bool reachesServer;
    };
    // The port is free again when the cases run, so connecting to it fails at once and not by a
    // time-out.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
    // The first cases reach the server and fail while waiting or reading. The later ones are
    // turned away before anything is sent: a line break in an address or header would end its line
    // in the request and start another. The case with a time-out of 0 really waits the 5000 ms,
    // which fits into the 15000 ms that fetch allows.
    const std::vector<Case> cases = {
        {"silent server", Mode::silent, "", {}, 300, "Request timed out after 300 ms", true},
        {"a time-out of 0 means the default", Mode::silent, "", {}, 0, "Request timed out after 5000 ms", true},
        {"trickling server: the time-out is a total deadline",
         Mode::trickle,
         "",
         {},
         400,
         "Request timed out after 400 ms",
         true},
        {"answer over 10 MiB", Mode::streamedHuge, "", {}, 10000, "Answer is larger than 10 MiB", true},
        {"announced over 10 MiB", Mode::declaredHuge, "", {}, 10000, "Answer is larger than 10 MiB", true},
        {"connection refused", Mode::normal, refused, {}, 3000, "Request failed: ", false},
        {"ftp URL", Mode::normal, "ftp://127.0.0.1/file", {}, 3000, "Invalid URL: only http and https", false},
        {"no scheme", Mode::normal, "example.test/x", {}, 3000, "Invalid URL", false},
        {"LF in the URL", Mode::normal, "http://127.0.0.1/\nX-Evil: 1", {}, 3000, "Invalid URL: line breaks", false},
        {"CR LF in a header value",
         Mode::normal,
         "",
         {{"X-A", "a\r\nX-Evil: 1"}},
         3000,
         "Invalid header \"X-A\"",
         false},
        {"NUL in a header name",
         Mode::normal,
         "",
         {{QString(QStringLiteral("X-A") + QChar(0)), "a"}},
         3000,
         "Invalid header",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share the reply and differ in its mode, so the mode alone decides how the
        // transfer goes.
        LoopbackServer server([&](const SeenRequest &) { return CannedReply{200, "text/plain", "ok", c.mode}; });
        WebhookExecutor executor;
        const RunState state = nameTable({{T("a"), T("")}});
        WebhookConfig config = configFor(c.url.isEmpty() ? server.url() : c.url);
        config.headers = c.headers;
        // Set in every case, also to 0, so the configuration's own default is not what these cases
        // test.
        config.timeout = c.timeout;
        const QString value = fetch(executor, state, config);
        EXPECT_TRUE(value.startsWith(c.expectedPrefix)) << value.toStdString();
        // Also guards against a quiet repeat: a request that timed out or was too large must have
        // arrived exactly once.
        EXPECT_EQ(server.seen().size(), c.reachesServer ? 1u : 0u);
    }
}

// A server (or a proxy before it) that read the request and then reset the connection may have done
// what it asks: a request that may change something is not sent again by itself, and its cell says
// why it has no answer. A GET may be sent again.
TEST(WebhookExecutorE2E, AChangingRequestIsSentOnceWhenTheConnectionResetsAndItsCellSaysSo)
{
    struct Case {
        WebhookMethod method;
        QByteArray verb;
        QString body;
    };
    // The changing methods appear with and without a body, because an empty request can change
    // something on the server too. GET is the case to compare them with.
    const Case cases[] = {
        {WebhookMethod::post, "POST", R"({"name":"{::COLUMN:name}"})"},
        {WebhookMethod::post, "POST", ""},
        {WebhookMethod::put, "PUT", R"({"name":"{::COLUMN:name}"})"},
        {WebhookMethod::patch, "PATCH", R"({"name":"{::COLUMN:name}"})"},
        {WebhookMethod::delete_, "DELETE", ""},
        {WebhookMethod::get, "GET", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verb.constData() + std::string(c.body.isEmpty() ? " without a body" : " with a body"));
        // The first request is reset, any later one answered.
        int arrived = 0;
        // The first call resets the connection and later ones answer "ok". A request sent twice
        // would therefore show up both as a second entry in seen() and as "ok" in the cell.
        LoopbackServer server([&](const SeenRequest &) {
            return ++arrived == 1 ? CannedReply{200, "text/plain", "", CannedReply::Mode::reset}
                                  : CannedReply{200, "text/plain", "ok"};
        });
        WebhookExecutor executor;
        const RunState state = nameTable({{T("a"), T("")}});
        WebhookConfig config = configFor(server.url("/items/1"), c.method);
        config.body = c.body;
        const QString value = fetch(executor, state, config);
        // A second send would have arrived by now.
        test::waitUntil([] { return false; }, 200);
        // The first GET was reset, so "ok" can only come from a second one. The checks for a
        // single request further down do not apply to it.
        if (c.method == WebhookMethod::get) {
            EXPECT_EQ(value, "ok");
            continue;
        }
        EXPECT_EQ(value.toStdString(),
                  "Request failed: the connection closed before the answer, and the request was not sent again");
        ASSERT_EQ(server.seen().size(), 1u);
        EXPECT_EQ(server.seen()[0].method, c.verb);
        // The cell of the row is "a", so the template arrives as {"name":"a"}. The request was
        // complete at the server before the reset, which is why sending it again could repeat its
        // effect.
        EXPECT_EQ(server.seen()[0].body, c.body.isEmpty() ? QByteArray() : QByteArray(R"({"name":"a"})"));
    }
}

// The credentials of an address go only after the server's 401 asks for them, with the refused
// request sent again.
TEST(WebhookExecutorE2E, AChangingRequestToAnAddressWithCredentialsIsSentWithThemOnceAsked)
{
    LoopbackServer server([](const SeenRequest &request) {
        if (request.header("Authorization") == QByteArray("Basic dTpw")) // u:p
            return CannedReply{200, "text/plain", "in"};
        // CannedReply has no field for further headers, so the challenge is added behind a line
        // break in the content type, which the server writes out unchanged.
        return CannedReply{401, "text/plain\r\nWWW-Authenticate: Basic realm=\"r\"", "who?"};
    });
    WebhookExecutor executor;
    const RunState state = nameTable({{T("a"), T("")}});
    // Puts the user u and the password p into the address. Together as "u:p" they are what the
    // handler expects in its Basic header.
    WebhookConfig config = configFor(server.url("/items").replace("http://", "http://u:p@"), WebhookMethod::post);
    config.body = QStringLiteral("{::COLUMN:name}");
    EXPECT_EQ(fetch(executor, state, config), QStringLiteral("in"));
    // The refused request and the one with credentials. A POST may be repeated here because the
    // server answered that it did not accept the first, and the repeat has to carry the body
    // again.
    ASSERT_EQ(server.seen().size(), 2u);
    EXPECT_EQ(server.seen()[1].body, QByteArray("a"));
}

TEST(WebhookExecutorE2E, PausesAfterEveryRequestAlsoAfterAFailure)
{
    LoopbackServer server;
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
    // The three addresses end in different ways: an answer, a refused connection and a scheme
    // turned away before sending. The pause has to follow all of them.
    for (const QString &url : {server.url(), refused, QStringLiteral("ftp://127.0.0.1/")}) {
        SCOPED_TRACE(url.toStdString());
        WebhookExecutor executor;
        const RunState state = nameTable({{T("a"), T("")}});
        WebhookConfig config = configFor(url);
        config.sleep = 400;
        QElapsedTimer clock;
        clock.start();
        const QString value = fetch(executor, state, config);
        // The clock started before the request, so the time covers the request and the pause. Only
        // a lower limit is checked, as a slow machine may take longer.
        EXPECT_GE(clock.elapsed(), 400) << value.toStdString();
    }
}

// ---- Cancel ---------------------------------------------------------------------------------------

TEST(WebhookExecutorE2E, ACancelledRunSendsNothingAndCutsThePauseShort)
{
    LoopbackServer server;
    const RunState state = nameTable({{T("a"), T("")}});
    {
        CancelToken token;
        // Cancelled before the request starts, so the run must end without connecting to the
        // server.
        token.cancel();
        RunContext context(nullptr, token);
        WebhookExecutor executor;
        EXPECT_THROW(fetch(executor, state, configFor(server.url()), 0, &context), RunCancelled);
        EXPECT_TRUE(server.seen().empty());
    }
    {
        CancelToken token;
        RunContext context(nullptr, token);
        WebhookExecutor executor;
        WebhookConfig config = configFor(server.url());
        // The server answers at once, so the cancel after 300 ms falls into this pause of 10 s.
        // The request itself is done by then, which is why one request is seen.
        config.sleep = 10000;
        // The lambda holds a copy of the token. This works because the copies share one state, so
        // cancelling the copy reaches the run that uses the original.
        QTimer::singleShot(300, [token] { token.cancel(); });
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(fetch(executor, state, config, 0, &context, 5000), RunCancelled);
        // Well below the pause of 10 s, with room for a slow machine, so a pass means that the
        // pause was cut short.
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_EQ(server.seen().size(), 1u);
    }
    {
        // An answer still under way is abandoned.
        LoopbackServer silent([](const SeenRequest &) {
            return CannedReply{200, "text/plain", "", CannedReply::Mode::silent};
        });
        CancelToken token;
        RunContext context(nullptr, token);
        WebhookExecutor executor;
        WebhookConfig config = configFor(silent.url());
        // Far longer than the test allows, so the request's own time-out cannot be what ends the
        // wait.
        config.timeout = 10000;
        QTimer::singleShot(300, [token] { token.cancel(); });
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(fetch(executor, state, config, 0, &context, 5000), RunCancelled);
        EXPECT_LT(clock.elapsed(), 4000);
    }
}

// ---- The test button's request ----------------------------------------------------------------------

TEST(WebhookExecutorE2E, TestRequestReturnsTheRawAnswerBuiltFromTestValues)
{
    // Both the error status and the tags have to come back untouched, since this request returns
    // the answer itself and not a cell's text.
    LoopbackServer server([](const SeenRequest &) { return CannedReply{404, "text/html", "<p>not <b>here</b></p>"}; });
    const FormulaVariables values{{QStringLiteral("col"), T("foobar")},
                                  {QStringLiteral("path"), T("/t")},
                                  {QStringLiteral("target"), FormulaValue::text(server.url(QStringLiteral("/t")))},
                                  {QStringLiteral("num"), test::N(1)}};
    // Formulas read the test values both as the row's cells and as the variables.
    WebhookConfig config = configFor(QStringLiteral("=VAR(\"target\")"), WebhookMethod::post);
    // The two headers read the same set of values in two ways: VAR("col") gives "foobar" and
    // COLUMN("path") gives "/t".
    config.headers = {{"X-Var", "=VAR(\"col\")"}, {"X-Col", "=COLUMN(\"path\")"}};
    config.body = QStringLiteral("{::COLUMN:col}/{::VAR:path}");
    config.valueType = WebhookValueType::jsonPath; // not applied by a test
    config.strip = true;                           // nor this
    config.sleep = 10000;                          // nor the pause
    WebhookExecutor executor;
    // The limit of 5000 ms is half the configured pause, so the wait would run out if the pause
    // were kept.
    const WebhookAnswer answer = awaitTask(testWebhook(executor, config, values), 5000);
    EXPECT_EQ(answer.statusCode, 404);
    EXPECT_EQ(answer.body, QStringLiteral("<p>not <b>here</b></p>"));
    ASSERT_EQ(server.seen().size(), 1u);
    // "foobar", the slash of the template and "/t" make "foobar//t", so the double slash is
    // expected.
    EXPECT_EQ(server.seen()[0].body, QByteArray("foobar//t"));
    EXPECT_EQ(server.seen()[0].header("X-Var"), QByteArray("foobar"));
    EXPECT_EQ(server.seen()[0].header("X-Col"), QByteArray("/t"));
    EXPECT_EQ(server.seen()[0].header("Content-Type"), QByteArray("application/json; charset=UTF-8"));

    // A body placeholder without a text test value, and a failed request, are thrown to the caller.
    config.body = QStringLiteral("{::COLUMN:num}");
    EXPECT_THROW(awaitTask(testWebhook(executor, config, values)), RunError);
    config.body = QStringLiteral("{::VAR:absent}");
    EXPECT_THROW(awaitTask(testWebhook(executor, config, values)), RunError);
    // Still the one request from above: both bodies failed before anything was sent.
    EXPECT_EQ(server.seen().size(), 1u);
    // With the body empty no placeholder can fail, so the error below comes from the closed port.
    // In a run the same failure would be the cell's text.
    config.body.clear();
    config.url = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
    EXPECT_THROW(awaitTask(testWebhook(executor, config, values)), RunError);
}

TEST(WebhookExecutorE2E, TestButtonGivesMissingTestValuesByTypeAndKeepsTheUsersOwn)
{
    LoopbackServer server;
    SchemaContext context;
    // Id and name differ in case, so the test shows which one counts: the placeholders and the
    // test values go by the name, such as "t".
    context.columns = {ColumnDefinition(QStringLiteral("T"), ColumnType::text, QStringLiteral("t")),
                       ColumnDefinition(QStringLiteral("N"), ColumnType::number, QStringLiteral("n")),
                       ColumnDefinition(QStringLiteral("D"), ColumnType::date, QStringLiteral("d"))};
    context.variables = {ColumnDefinition(QStringLiteral("V"), ColumnType::text, QStringLiteral("v"))};
    // The user's value for "v" is there beforehand and must survive. "t", "n" and "d" have none
    // and are to be filled in.
    FormulaVariables values{{QStringLiteral("v"), T("mine")}};
    WebhookConfig config = configFor(server.url(), WebhookMethod::post);
    config.body = QStringLiteral("{::COLUMN:t}|{::VAR:v}");
    const WebhookAnswer answer = awaitTask(runWebhookTest(config, values, context), 5000);
    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_EQ(answer.body, QStringLiteral("ok"));
    ASSERT_EQ(server.seen().size(), 1u);
    // "foobar" is the value made up for the text column "t", while "mine" is the user's own and
    // was not replaced.
    EXPECT_EQ(server.seen()[0].body, QByteArray("foobar|mine"));
    // The call adds to the caller's own map: "v" was there, and "t", "n" and "d" have joined it.
    // The added values follow the column types, with 1.0 for a number and a date-time for a date.
    ASSERT_EQ(values.size(), 4);
    EXPECT_TRUE(values.value(QStringLiteral("n")).isReal());
    EXPECT_EQ(values.value(QStringLiteral("n")).asReal(), 1.0);
    EXPECT_TRUE(values.value(QStringLiteral("d")).isDateTime());
}

} // namespace
} // namespace qv
