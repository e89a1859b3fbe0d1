#include "tables/export/run_output.h"

#include "tables/export/export_error.h"
#include "core/files/write_failure.h"
#include "tables/export/export_workbook_map.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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
        if (wrote != part.size())
            fail(left - std::max<qint64>(wrote, 0));
        left -= part.size();
        part = QByteArray();
    }
    parts.clear();
    if (!file.flush())
        fail(std::max<qint64>(1, file.bytesToWrite()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(1);
}

QCoro::Task<void> writeWorkbookOutput(std::weak_ptr<RunOutput> output, QString path,
                                      std::shared_ptr<const ExportWorkbook> workbook)
{
    writeStagedFile(path, encodeExportWorkbookParts(*workbook));
    if (auto out = output.lock())
        out->stagedFile = path;
    co_return;
}

} // namespace qv
