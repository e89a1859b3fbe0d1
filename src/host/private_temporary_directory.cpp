/*
 * Makes or adopts one directory per user id under the given base and replies with its path only
 * after checking what really lies there. The checks run in order: kind, owner, then mode.
 */
#include "host/private_temporary_directory.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

MethodReply unavailable(const QString &path, const QString &why)
{
    return MethodReply::error(reply_codes::Unavailable, QStringLiteral("the temporary directory %1 %2").arg(path, why));
}

// Reads errno, so it must run before another call can change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

MethodReply privateTemporaryDirectory(const QString &base)
{
    const QString path = QDir::cleanPath(base + QStringLiteral("/quorvellan-") + QString::number(getuid()));
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no failure here, since an earlier run may have made it; the checks
    // below decide whether it is used.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return unavailable(path, QStringLiteral("cannot be created: ") + systemError());
    struct stat info { };
    // lstat: a symbolic link planted at this path by someone else is refused, not followed.
    if (lstat(native.constData(), &info) != 0)
        return unavailable(path, QStringLiteral("cannot be read: ") + systemError());
    if (!S_ISDIR(info.st_mode))
        return unavailable(path, QStringLiteral("is not a directory"));
    if (info.st_uid != getuid())
        return unavailable(path, QStringLiteral("belongs to another user"));
    // Mode 0755 leaves 055 under the mask and is reset to 0700; 0700 leaves 0 and skips chmod. As
    // chmod follows links, it must come after the directory check.
    if ((info.st_mode & 077) != 0 && chmod(native.constData(), 0700) != 0)
        return unavailable(path, QStringLiteral("cannot be made private: ") + systemError());
    return MethodReply::success(path);
}

} // namespace qv
