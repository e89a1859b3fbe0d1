#include "tables/file_byte_stream.h"

#include "tables/import/import_error.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace qv {

namespace {

struct ReadOutcome {
    QByteArray bytes;
    std::optional<QString> error;
};

ReadOutcome readChunks(const QString &path, qint64 chunkBytes)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("The file %1 cannot be opened: %2").arg(name, file.errorString())};
    QByteArray bytes;
    try {
        const qint64 size = file.size();
        if (size > 0)
            bytes.reserve(size);
        QByteArray chunk;
        for (;;) {
            chunk.resize(chunkBytes);
            const qint64 n = file.read(chunk.data(), chunkBytes);
            if (n < 0)
                return {{}, QStringLiteral("The file %1 cannot be read: %2").arg(name, file.errorString())};
            if (n == 0)
                break;
            bytes.append(chunk.constData(), n);
        }
    } catch (const std::bad_alloc &) {
        return {{}, QStringLiteral("The file %1 is too large to read into memory.").arg(name)};
    }
    return {std::move(bytes), std::nullopt};
}

} // namespace

FileByteStream::FileByteStream(QString path, qint64 chunkBytes)
    : m_path(std::move(path)), m_chunkBytes(chunkBytes > 0 ? chunkBytes : kChunkBytes)
{ }

QCoro::Task<QByteArray> FileByteStream::readAll()
{
    if (m_read)
        throw ImportError(QStringLiteral("The file was already read."));
    m_read = true;
    // Failures come back as values: exceptions do not cross the future.
    QFuture<ReadOutcome> future =
        QtConcurrent::run([path = m_path, chunk = m_chunkBytes] { return readChunks(path, chunk); });
    ReadOutcome outcome = co_await future;
    if (outcome.error)
        throw ImportError(*outcome.error);
    co_return std::move(outcome.bytes);
}

} // namespace qv
