#include "tables/export/run_output.h"

#include "tables/export/export_error.h"
#include "tables/xlsx/xlsx_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {

void writeStagedFile(const QString &path, const QByteArray &bytes, const QByteArray &trailer)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw ExportError(QStringLiteral("Could not create the folder %1.").arg(dir));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ExportError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || (!trailer.isEmpty() && file.write(trailer) != trailer.size())
        || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        throw ExportError(QStringLiteral("Could not write %1: %2").arg(path, reason));
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw ExportError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

QCoro::Task<void> writeCsvOutput(std::weak_ptr<RunOutput> output, QString path, QByteArray csvText)
{
    writeStagedFile(path, csvText, QByteArrayLiteral("\r\n"));
    if (auto out = output.lock())
        out->stagedFile = path;
    co_return;
}

QCoro::Task<void> writeJsonOutput(std::weak_ptr<RunOutput> output, QString path, QByteArray jsonText)
{
    writeStagedFile(path, jsonText);
    if (auto out = output.lock())
        out->stagedFile = path;
    co_return;
}

QCoro::Task<void> writeWorkbookOutput(std::weak_ptr<RunOutput> output, QString path,
                                      std::shared_ptr<const Workbook> workbook)
{
    writeStagedFile(path, encodeWorkbookBytes(*workbook));
    if (auto out = output.lock())
        out->stagedFile = path;
    co_return;
}

} // namespace qv
