#pragma once

// A small file system of its own (a tmpfs of a few KiB, mounted for the test), so that a test can
// fill a device and see how writes fail on it. Mounting needs the right to mount (root on Linux);
// where it is missing, `path()` is empty and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>

#if defined(__linux__)
#include <sys/mount.h>
#endif

namespace qv::test {

class SmallDisk {
public:
    explicit SmallDisk(int kib)
    {
#if defined(__linux__)
        if (!m_mountPoint.isValid())
            return;
        const QByteArray where = QFile::encodeName(m_mountPoint.path());
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
#else
        (void)kib;
#endif
    }
    ~SmallDisk()
    {
#if defined(__linux__)
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // The mounted folder, or "" when nothing could be mounted.
    QString path() const { return m_mounted ? m_mountPoint.path() : QString(); }

    // Takes all the room that is left but `leave` bytes with one file, "filler" (removing it gives
    // the room back). The room is counted in pages of 4 KiB.
    void fill(qint64 leave = 0) const
    {
        QFile filler(QDir(path()).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
        if (leave > 0)
            filler.resize(std::max<qint64>(0, filler.size() - leave));
    }
    void unfill() const { QFile::remove(QDir(path()).filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
};

} // namespace qv::test
