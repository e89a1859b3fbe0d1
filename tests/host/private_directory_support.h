#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace qv::test {

// The name of the program's private temporary directory, with its leading separator.
inline QString privateDirectoryName()
{
    return QStringLiteral("/quorvellan-") + QString::number(getuid());
}

// The permission bits of a path itself (a symbolic link is not followed).
inline mode_t permissionsOf(const QString &path)
{
    struct stat info { };
    lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

} // namespace qv::test
