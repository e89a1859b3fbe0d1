#pragma once

// qv-dev as the end-to-end tests run it: the one built beside the test program.

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace qv::test {

struct DevToolRun {
    int exitCode = -1;  // -1 when it did not finish in time
    QByteArray printed; // standard output
    QString errors;     // standard error
};

inline DevToolRun runDevTool(const QStringList &args, int timeoutMs = 60000)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qv-dev"), args);
    if (!process.waitForFinished(timeoutMs))
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace qv::test
