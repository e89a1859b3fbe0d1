#include "tables/export/run_output.h"

#include "tables/export/export_error.h"
#include "tables/export/write_failure.h"
#include "tables/export/export_workbook_map.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qv {

void writeStagedFile(const QString &path, const QByteArray &bytes, const QByteArray &trailer)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw ExportError(QStringLiteral("Could not create the folder %1.").arg(dir));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ExportError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    // The cause is read while the partial file still takes its room; the partial file then goes.
    const auto fail = [&](qint64 needed) {
        const QString reason = writeFailureReason(file, needed);
        file.close();
        file.remove();
        throw ExportError(QStringLiteral("Could not write %1: %2").arg(path, reason));
    };
    const qint64 total = bytes.size() + trailer.size();
    const qint64 wrote = file.write(bytes);
    if (wrote != bytes.size())
        fail(total - std::max<qint64>(wrote, 0));
    if (!trailer.isEmpty() && file.write(trailer) != trailer.size())
        fail(trailer.size());
    if (!file.flush())
        fail(total - file.size());
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(1);
}

QCoro::Task<void> writeWorkbookOutput(std::weak_ptr<RunOutput> output, QString path,
                                      std::shared_ptr<const ExportWorkbook> workbook)
{
    writeStagedFile(path, encodeExportWorkbook(*workbook));
    if (auto out = output.lock())
        out->stagedFile = path;
    co_return;
}

} // namespace qv
