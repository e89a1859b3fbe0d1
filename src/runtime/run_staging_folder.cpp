#include "runtime/run_staging_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr int kRandomLength = 6;
constexpr int kCreateAttempts = 8;

QString lockPathOf(const QString &folder)
{
    return folder + QStringLiteral("/.lock");
}

int openLock(const QString &folder)
{
    const QByteArray path = QFile::encodeName(lockPathOf(folder));
    int fd = -1;
    do
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool lock(int fd, bool wait)
{
    int result = -1;
    do
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Whether the lock file held open as `fd` is still the one at the folder's path: another process
// may have removed the folder between the open and the lock.
bool stillInPlace(int fd, const QString &folder)
{
    struct stat held { };
    struct stat there { };
    const QByteArray path = QFile::encodeName(lockPathOf(folder));
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &there) == 0 && held.st_dev == there.st_dev
        && held.st_ino == there.st_ino;
}

bool isStagingName(const QString &name, const QString &prefix)
{
    if (name.size() != prefix.size() + kRandomLength || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw std::runtime_error(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

} // namespace

std::unique_ptr<RunStagingFolder> RunStagingFolder::create(const QString &parent, const QString &prefix)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        QByteArray pattern = QFile::encodeName(parent + u'/' + prefix + QString(kRandomLength, u'X'));
        if (!::mkdtemp(pattern.data()))
            fail(QStringLiteral("cannot create a staging folder in"), parent, errno);
        const QString path = QFile::decodeName(pattern);
        const int fd = openLock(path);
        if (fd < 0) {
            const int error = errno;
            // Taken for a stale folder by another run in the instant before its lock existed.
            if (error == ENOENT)
                continue;
            QDir(path).removeRecursively();
            fail(QStringLiteral("cannot lock the staging folder"), path, error);
        }
        // Waits only while another run that took the new folder for a stale one removes it.
        if (!lock(fd, true)) {
            // A file system without locks: the folder is used unmarked, and since nobody can take
            // its lock either, no other run removes it.
            return std::unique_ptr<RunStagingFolder>(new RunStagingFolder(path, fd));
        }
        if (stillInPlace(fd, path))
            return std::unique_ptr<RunStagingFolder>(new RunStagingFolder(path, fd));
        ::close(fd);
    }
    fail(QStringLiteral("cannot create a staging folder in"), parent, EAGAIN);
}

QStringList RunStagingFolder::removeStale(const QString &parent, const QString &prefix)
{
    QStringList removed;
    const QDir directory(parent);
    const QStringList names =
        directory.entryList({prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!isStagingName(name, prefix))
            continue;
        const QString path = directory.filePath(name);
        const int fd = openLock(path);
        if (fd < 0)
            continue;
        // A folder without a lock file gets one here. Should it be one that a run has only just
        // made, that run sees it gone once it has the lock, and makes another.
        if (lock(fd, false) && stillInPlace(fd, path) && QDir(path).removeRecursively())
            removed << name;
        ::close(fd);
    }
    return removed;
}

RunStagingFolder::~RunStagingFolder()
{
    QDir(m_path).removeRecursively();
    ::close(m_lock);
}

} // namespace qv
