#include "host/single_instance.h"

#include "host/private_temporary_directory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {
namespace {

// What a later start sends: the location's UTF-8 bytes after their count (4 bytes, big-endian). The
// running copy answers one byte once it has the location.
constexpr qsizetype kMaxLocationBytes = 64 * 1024;
constexpr char kTaken = 'k';
// A connection that has not sent a whole location by then is dropped.
constexpr int kConnectionLimitMs = 5000;
// The longest socket path every system takes (the address holds 104 bytes on some).
constexpr qsizetype kMaxSocketPathBytes = 100;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Beside the lock when the path fits a socket address; else in the program's private folder in the
// system's temporary folder (not the user's TMPDIR, which starts from elsewhere may not share), under
// a name made from the profile's folder, so that every start of one profile finds it.
QString socketPathFor(const QString &directory)
{
    const QString beside = directory + QStringLiteral("/instance.socket");
    if (QFile::encodeName(beside).size() <= kMaxSocketPathBytes)
        return beside;
    const MethodReply temporary = privateTemporaryDirectory(QStringLiteral("/tmp"));
    const QString base = temporary.isSuccess() ? temporary.result().toString() : QStringLiteral("/tmp");
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(directory), QCryptographicHash::Sha256);
    return base + QStringLiteral("/instance-") + QString::fromLatin1(digest.toHex().left(32))
        + QStringLiteral(".socket");
}

} // namespace

SingleInstance::SingleInstance(QString directory, QObject *parent)
    : QObject(parent), m_directory(QDir::cleanPath(std::move(directory)))
{
    m_socketPath = socketPathFor(m_directory);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/quorvellan");
}

SingleInstance::Lock SingleInstance::tryLock()
{
    if (!QDir().mkpath(m_directory)) {
        m_failure = QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(m_directory));
        return Lock::unavailable;
    }
    const QByteArray path = QFile::encodeName(m_directory + QStringLiteral("/instance.lock"));
    // Close-on-exec: a program started from here (a browser for a link) must not keep the lock alive.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_failure = QStringLiteral("the lock %1 cannot be opened: %2").arg(QFile::decodeName(path), systemError());
        return Lock::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_lockFd = fd;
        return Lock::taken;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return Lock::held;
    errno = error;
    m_failure = QStringLiteral("the lock %1 cannot be taken: %2").arg(QFile::decodeName(path), systemError());
    return Lock::unavailable;
}

void SingleInstance::listen()
{
    // With the lock held, a socket file left there is one a copy that ended did not remove.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    // A copy on its way out takes nothing more: a start meanwhile waits for its lock instead.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_server, &QLocalServer::close);
    if (!m_server->listen(m_socketPath))
        m_failure =
            QStringLiteral("later starts cannot reach this one at %1: %2").arg(m_socketPath, m_server->errorString());
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kConnectionLimitMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < 4)
                return;
            uchar count[4];
            socket->peek(reinterpret_cast<char *>(count), 4);
            const quint32 size = qFromBigEndian<quint32>(count);
            if (size > kMaxLocationBytes) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < 4 + qint64(size))
                return;
            socket->skip(4);
            const QString location = QString::fromUtf8(socket->read(size));
            socket->write(&kTaken, 1);
            socket->disconnectFromServer();
            emit locationReceived(location);
        });
    }
}

bool SingleInstance::handOver(const QString &location, std::chrono::milliseconds wait) const
{
    const QDeadlineTimer deadline(wait);
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    const QByteArray bytes = location.toUtf8().left(kMaxLocationBytes);
    uchar count[4];
    qToBigEndian<quint32>(quint32(bytes.size()), count);
    socket.write(reinterpret_cast<const char *>(count), 4);
    socket.write(bytes);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken;
}

SingleInstance::Claim SingleInstance::claim(const QString &location, std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        switch (tryLock()) {
        case Lock::taken: listen(); return Claim::first;
        case Lock::unavailable: return Claim::unguarded;
        case Lock::held: break;
        }
        // The copy that holds the lock may still be starting, or be ending: it is asked again until
        // it answers, or its lock comes free.
        const auto attempt = std::min<std::chrono::milliseconds>(
            std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()),
                     std::chrono::milliseconds(1)),
            std::chrono::milliseconds(2000));
        if (handOver(location, attempt))
            return Claim::handedOver;
        if (deadline.hasExpired())
            return Claim::noAnswer;
        QThread::msleep(50);
    }
}

} // namespace qv
