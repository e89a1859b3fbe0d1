/*
 * Turns a failed write into words for the user, looking at the free room first and falling back on
 * the device's own error text.
 */
#include "core/files/write_failure.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/statvfs.h>

namespace qv {

QString writeFailureReason(const QFileDevice &file, qint64 needed)
{
    struct statvfs device {};
    const QByteArray folder = QFile::encodeName(QFileInfo(file.fileName()).absolutePath());
    // A `needed` of 0 counts as one byte, so a device without a free block still reads as full.
    if (statvfs(folder.constData(), &device) == 0
        && qint64(device.f_bavail) * qint64(device.f_frsize) < std::max<qint64>(needed, 1))
        return QStringLiteral("The disk is full.");
    const QString reason = file.errorString();
    return reason.isEmpty() || reason == QLatin1String("Unknown error") ? QStringLiteral("the system gave no reason")
                                                                         : reason;
}

} // namespace qv
