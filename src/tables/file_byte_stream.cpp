#include "tables/file_byte_stream.h"

#include "tables/import/import_error.h"
#include "tables/memory/page_prefault.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <optional>

namespace qv {

std::unique_ptr<ByteStream> FileByteStream::reopen() const
{
    return std::make_unique<FileByteStream>(m_path, m_chunkBytes);
}

namespace {

// Arrays this large get a mapping of their own from the allocator, which goes back to the system
// whole when freed.
constexpr qint64 kOwnMappingBytes = qint64(32) << 20;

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
        // The file is read straight into an array of its size, mapped in ahead in one call (in
        // large pages where it is large enough to be a mapping of its own); a file that grows while
        // it is read is read to its end all the same.
        const qint64 size = file.size();
        if (size > 0) {
            bytes.resize(size);
            // Normal pages would cost a trap and a TLB entry every 4 KiB: for a 100 MB file, the
            // read itself took four times as long and every pass over the bytes after it twice.
            prefaultForWriting(bytes.data(), std::size_t(size),
                               size >= kOwnMappingBytes ? PageSize::large : PageSize::normal);
        }
        qint64 got = 0;
        while (got < bytes.size()) {
            const qint64 n = file.read(bytes.data() + got, std::min(chunkBytes, bytes.size() - got));
            if (n < 0)
                return {{}, QStringLiteral("The file %1 cannot be read: %2").arg(name, file.errorString())};
            if (n == 0)
                break;
            got += n;
        }
        if (got < bytes.size()) {
            bytes.resize(got); // it shrank
        } else {
            QByteArray more(chunkBytes, Qt::Uninitialized);
            for (;;) {
                const qint64 n = file.read(more.data(), chunkBytes);
                if (n < 0)
                    return {{}, QStringLiteral("The file %1 cannot be read: %2").arg(name, file.errorString())};
                if (n == 0)
                    break;
                bytes.append(more.constData(), n);
            }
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
    // Failures come back as values: exceptions do not cross the future. The outcome is handed over
    // beside the future rather than as its result, of which the future would keep a copy: shared,
    // the bytes would be copied again by the parse that unescapes them in place.
    auto read = std::make_shared<ReadOutcome>();
    const QFuture<void> future =
        QtConcurrent::run([read, path = m_path, chunk = m_chunkBytes] { *read = readChunks(path, chunk); });
    co_await future;
    ReadOutcome outcome = std::move(*read);
    if (outcome.error)
        throw ImportError(*outcome.error);
    co_return std::move(outcome.bytes);
}

} // namespace qv
