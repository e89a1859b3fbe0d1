/*
 * Puts an output's bytes into a staged file and records the path in the RunOutput only after the
 * write has succeeded. The workbook is encoded and written on a worker, which parks any exception
 * in a shared pointer for the coroutine to rethrow after its wait. The disk step takes the encoded
 * blocks over and frees them one by one.
 */
#include "tables/export/run_output.h"

#include "tables/export/export_error.h"
#include "core/files/write_failure.h"
#include "tables/export/export_workbook_map.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace qv {

void writeStagedFile(const QString &path, std::vector<QByteArray> &&parts)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw ExportError(QStringLiteral("Could not create the folder %1.").arg(dir));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ExportError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    qint64 left = 0;
    for (const QByteArray &part : parts)
        left += part.size();
    // The cause is read while the partial file still takes its room; the partial file then goes.
    const auto fail = [&](qint64 needed) {
        const QString reason = writeFailureReason(file, needed);
        file.close();
        file.remove();
        throw ExportError(QStringLiteral("Could not write %1: %2").arg(path, reason));
    };
    for (QByteArray &part : parts) {
        const qint64 wrote = file.write(part);
        // write() gives -1 on an error, which counts as nothing written. With blocks of 100 and 50
        // bytes, a second write that stops at 20 reports 50 - 20 = 30 bytes still needed.
        if (wrote != part.size())
            fail(left - std::max<qint64>(wrote, 0));
        left -= part.size();
        part = QByteArray();
    }
    parts.clear();
    // QFile buffers, so a full disk may show only here, after each write() has reported success.
    if (!file.flush())
        fail(std::max<qint64>(1, file.bytesToWrite()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(1);
}

QCoro::Task<void> writeWorkbookOutput(std::weak_ptr<RunOutput> output, QString path,
                                      std::shared_ptr<const ExportWorkbook> workbook)
{
    // Encoding a large workbook takes seconds: it runs on a worker, and its failure comes back here.
    auto failure = std::make_shared<std::exception_ptr>();
    const QFuture<void> written = QtConcurrent::run([failure, path, workbook] {
        try {
            writeStagedFile(path, encodeExportWorkbookParts(*workbook));
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    co_await written;
    if (*failure)
        std::rethrow_exception(*failure);
    // The output may be gone by now; the file then stays on disk unrecorded.
    if (auto out = output.lock())
        out->stagedFile = path;
    co_return;
}

} // namespace qv
