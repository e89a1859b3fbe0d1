#include "tables/export/output_part.h"

#include "tables/export/export_error.h"
#include "tables/export/run_output.h"
#include "core/files/write_failure.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qv {

std::shared_ptr<OutputPart> OutputPart::open(const QString &stagingDirectory, QString label, qsizetype trailer)
{
    const QString dir = stagingDirectory + QStringLiteral("/.parts");
    if (!QDir().mkpath(dir))
        throw ExportError(QStringLiteral("Could not create the folder %1.").arg(dir));
    std::shared_ptr<OutputPart> part(new OutputPart);
    part->m_label = std::move(label);
    part->m_trailer = trailer;
    // A name of its own, made new, with the permissions any file the user saves gets (a temporary
    // file's would be the owner's alone, and the staged file is a link to the part).
    for (int attempt = 0;; ++attempt) {
        part->m_path = dir + QStringLiteral("/output-%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                                    QLatin1Char('0'));
        part->m_file.setFileName(part->m_path);
        if (part->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return part;
        if (!QFileInfo::exists(part->m_path) || attempt == 16) {
            const QString reason = writeFailureReason(part->m_file, 1);
            part->m_path.clear(); // nothing of ours to remove
            throw ExportError(QStringLiteral("Could not write %1: %2").arg(part->m_label, reason));
        }
    }
}

OutputPart::~OutputPart()
{
    m_file.close();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

void OutputPart::fail(qint64 needed)
{
    m_failure = QStringLiteral("Could not write %1: %2").arg(m_label, writeFailureReason(m_file, needed));
}

void OutputPart::write(const char *bytes, qsizetype size)
{
    if (m_failure || size == 0)
        return;
    const qint64 wrote = m_file.write(bytes, size);
    if (wrote != size)
        fail(size - std::max<qint64>(wrote, 0));
}

std::optional<QString> OutputPart::finish()
{
    if (!m_failure && !m_file.flush())
        fail(1);
    m_file.close();
    if (!m_failure && m_file.error() != QFileDevice::NoError)
        fail(1);
    if (m_failure) {
        // The room of a file that cannot be finished goes back at once.
        QFile::remove(m_path);
        m_path.clear();
    }
    return m_failure;
}

QByteArray OutputPart::bytes() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(std::max<qint64>(file.size() - m_trailer, 0));
}

QCoro::Task<void> stageOutputPart(std::weak_ptr<RunOutput> output, std::shared_ptr<const OutputPart> part, QString path)
{
    QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw ExportError(QStringLiteral("Could not create the folder %1.").arg(QFileInfo(path).absolutePath()));
    // A link costs neither time nor room; nothing writes to the part or the staged file again.
    std::error_code linkError;
    std::filesystem::create_hard_link(QFileInfo(part->path()).filesystemAbsoluteFilePath(),
                                      QFileInfo(path).filesystemAbsoluteFilePath(), linkError);
    if (linkError) {
        QFile from(part->path());
        if (!from.copy(path)) {
            // The part lies in the staged file's folder, on its device.
            const QString reason = writeFailureReason(from, from.size());
            QFile::remove(path);
            throw ExportError(QStringLiteral("Could not write %1: %2").arg(path, reason));
        }
    }
    if (auto out = output.lock())
        out->stagedFile = path;
    co_return;
}

} // namespace qv
