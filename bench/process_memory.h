#pragma once

// The benchmark programs' view of their own memory, read from /proc/self (Linux).

#include <QByteArray>
#include <QFile>

#include <cstring>
#include <malloc.h>

namespace qv::bench {

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in MB; 0 when it cannot be read.
inline double statusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Gives back what the allocator holds free, starts a new peak at the current resident size and
// returns that size, in MB.
inline double resetPeakMb()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    return statusMb("VmRSS:");
}

inline double peakRssMb()
{
    return statusMb("VmHWM:");
}

} // namespace qv::bench
