/*
 * Fills columns from real HTTP requests against a small server on the loopback interface. The
 * server answers with the path it was asked for, so each cell shows which request it came from,
 * and its record of paths shows which rows sent one. One test updates selected rows of a text
 * column; the other checks that number and date columns send nothing.
 */
#include "runtime/column_fill.h"

#include "runtime/run_context.h"
#include "runtime/stage_progress.h"
#include "support/await_task.h"
#include "support/run_table.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::N;
using test::T;

// Answers every GET with the text "got " + the request path, and records the paths in order.
class EchoServer {
public:
    EchoServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        if (!m_server.listen(QHostAddress::LocalHost))
            ADD_FAILURE() << "loopback server could not listen";
    }

    // The system picks the port when listening starts, so the address is known only afterwards.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QStringList &paths() const { return m_paths; }

private:
    void read(QTcpSocket *socket)
    {
        // Bytes are kept per connection, because a request may arrive in pieces and one read may
        // hold several requests.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        qsizetype end;
        // An empty line ends the head. A GET has no body, so whatever follows already belongs to
        // the next request.
        while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            // "GET /x HTTP/1.1" splits into three parts, and the second is the path.
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
            m_paths.append(path);
            const QByteArray body = "got " + path.toUtf8();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }

    QTcpServer m_server;
    QStringList m_paths;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

ColumnDefinition httpColumn(ColumnType type, const QString &url)
{
    ColumnDefinition c(QStringLiteral("h"), type, QStringLiteral("h"));
    c.webhook = WebhookConfig{};
    c.webhook->url = url;
    return c;
}

TEST(ColumnFillHttp, EachSelectedRowGetsTheAnswerToItsOwnRequest)
{
    EchoServer server;
    RunState state = test::runTable({{"a", ColumnType::number}, {"t", ColumnType::text}},
                                    {{N(1), T("x")}, {N(2), T("y")}, {N(3), T("z")}});
    FilterCondition condition(true);
    FilterCondition notY;
    notY.columnId = QStringLiteral("t");
    notY.operator_ = Operator::textNotEqual;
    notY.value = QStringLiteral("y");
    condition.conditions = {notY};

    // The URL is itself a formula, worked out per row: the server's base, a slash and the row's
    // text, so the first row asks for /x.
    ColumnDefinition c = httpColumn(ColumnType::text, QStringLiteral("=\"%1/\" + COLUMN(\"t\")").arg(server.base()));
    // The id now names an existing column, so the fill overwrites the very texts that its
    // condition and URL read.
    c.id = QStringLiteral("t");
    RunContext context;
    StageProgress progress;
    test::awaitTask(fillColumn(c, context, false, state, progress, condition));
    // The row holding "y" is left out by the condition: it sends no request and keeps its text.
    EXPECT_EQ(server.paths(), (QStringList{"/x", "/z"}));
    EXPECT_EQ(test::columnTexts(state, 1), (QStringList{"got /x", "y", "got /z"}));
    EXPECT_EQ(progress.fraction, 1.0);
}

TEST(ColumnFillHttp, NumberAndDateColumnsSendNoRequest)
{
    EchoServer server;
    for (ColumnType type : {ColumnType::number, ColumnType::date}) {
        RunState state = test::runTable({{"a", ColumnType::number}}, {{N(1)}, {N(2)}});
        RunContext context;
        StageProgress progress;
        test::awaitTask(
            fillColumn(httpColumn(type, server.base() + QStringLiteral("/n")), context, true, state, progress));
        EXPECT_EQ(test::columnTexts(state, 1), (QStringList{"#ERROR", "#ERROR"}));
    }
    // Checked after both types, so a request from either one would show.
    EXPECT_TRUE(server.paths().isEmpty());
}

} // namespace
} // namespace qv
