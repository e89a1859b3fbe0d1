// qv-fake-services: the fake backend and identity service on 127.0.0.1, for pointing the real
// program at them (QV_BACKEND_URL, QV_IDENTITY_URL). Prints both URLs, then one line per request.
// Verification codes go to a file of the user's own (mode 0600), never to the terminal.

#include "support/services/fake_backend.h"
#include "support/services/fake_identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <exception>

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Output to a pipe or file is buffered in blocks; without the flush a reader would wait for
    // the URLs.
    std::fflush(stdout);
}

// An absent option, or one that is the last argument and has no value, gives 0, the default of
// FakeIdentity's own port parameter. Text that is no number, or a number such as 70000, throws,
// and main() turns that into exit code 1.
quint16 portArgument(const QStringList &args, const QString &name)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return 0;
    bool ok = false;
    const uint port = args[i + 1].toUInt(&ok);
    if (!ok || port > 65535)
        throw std::runtime_error(QStringLiteral("%1 needs a port number").arg(name).toStdString());
    return quint16(port);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help"))) {
        printLine(QStringLiteral("usage: qv-fake-services [--backend-port N] [--identity-port N] [--outbox FILE]"));
        return 0;
    }
    try {
        // Declared before `identity`, whose callback refers to it, so it is destroyed after it.
        qv::test::FakeBackend backend(portArgument(args, QStringLiteral("--backend-port")));
        qv::test::FakeIdentity identity(portArgument(args, QStringLiteral("--identity-port")));
        backend.requireToken = true;
        // Registers the token with its address as it is issued, before the client gets it, so its
        // first backend request is already accepted.
        identity.onSessionIssued = [&backend](const QString &token, const QString &email) {
            backend.validTokens.insert(token);
            backend.tokenEmails.insert(token, email);
        };

        const qsizetype at = args.indexOf(QLatin1String("--outbox"));
        // The process id in the default name keeps two running instances apart.
        const QString outbox = at >= 0 && at + 1 < args.size()
            ? args[at + 1]
            : QDir::temp().filePath(QStringLiteral("qv-fake-services-outbox-%1.txt").arg(app.applicationPid()));
        identity.onCodeSent = [outbox](const qv::test::FakeIdentity::SentCode &sent) {
            QFile file(outbox);
            // Opened anew for each code and appended to, so earlier codes stay in the file. If it
            // cannot be opened the code is lost, but the services go on.
            if (!file.open(QIODevice::Append | QIODevice::Text)) {
                printLine(QStringLiteral("identity: the outbox %1 cannot be written").arg(outbox));
                return;
            }
            // Set before the write, so the permissions are narrowed before this code is in the
            // file.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write((sent.email + QStringLiteral(" ") + sent.code + QLatin1Char('\n')).toUtf8());
            printLine(QStringLiteral("identity: a verification code was sent to %1 (see %2)").arg(sent.email, outbox));
        };

        const auto print = [](const QString &line) { printLine(line); };
        // Set before the URLs are printed, so a client that learns them from the output finds the
        // logging in place.
        backend.onRequestLine = print;
        identity.onRequestLine = print;
        printLine(QStringLiteral("backend: %1").arg(backend.url()));
        printLine(QStringLiteral("identity: %1").arg(identity.url()));
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
