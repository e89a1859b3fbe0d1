#include "tables/file_byte_stream.h"

#include "tables/import/import_error.h"
#include "tables/import/row_conversion.h"
#include "tables/memory/page_prefault.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#ifdef __linux__
#include <cerrno>
#include <unistd.h>
#endif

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

// Reads a large file's first bytes.size() bytes into `bytes` by stretches on several threads at
// once (the copy out of the system's cache is the cost of a read there), and leaves the file at the
// end of what was read. Gives how many bytes that is: 0 for a file too small to be worth it, or
// where it cannot be done, and the first short or failed stretch ends it (the caller reads on).
qint64 readLargeFileInParallel(QFile &file, QByteArray &bytes)
{
#ifdef __linux__
    constexpr qint64 kWorthIt = qint64(64) << 20;
    constexpr qint64 kStretch = qint64(16) << 20;
    const int fd = file.handle();
    if (bytes.size() < kWorthIt || fd < 0)
        return 0;
    const qint64 total = bytes.size();
    const auto stretches = std::size_t((total + kStretch - 1) / kStretch);
    std::vector<qint64> read(stretches, 0);
    char *const data = bytes.data();
    forEachSideBySide(stretches, [&](std::size_t stretch) {
        const auto k = qint64(stretch);
        const qint64 from = k * kStretch;
        const qint64 size = std::min(kStretch, total - from);
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd, data + from + done, std::size_t(size - done), off_t(from + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        read[std::size_t(k)] = done;
    });
    qint64 got = 0;
    for (std::size_t k = 0; k < read.size(); ++k) {
        got += read[k];
        if (read[k] < std::min(kStretch, total - qint64(k) * kStretch))
            break;
    }
    if (!file.seek(got))
        return 0;
    return got;
#else
    (void)file;
    (void)bytes;
    return 0;
#endif
}

ReadOutcome readChunks(const QString &path, qint64 chunkBytes)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("The file %1 cannot be opened: %2").arg(name, file.errorString())};
    QByteArray bytes;
    try {
        // The file is read straight into an array of its size, in large pages where it is large
        // enough to be a mapping of its own (the reading threads map them in as they go; see
        // prefaultForWriting); a file that grows while it is read is read to its end all the same.
        const qint64 size = file.size();
        if (size > 0) {
            bytes.resize(size);
            // Normal pages would cost a trap and a TLB entry every 4 KiB: for a 100 MB file, the
            // read itself took four times as long and every pass over the bytes after it twice.
            prefaultForWriting(bytes.data(), std::size_t(size),
                               size >= kOwnMappingBytes ? PageSize::large : PageSize::normal);
        }
        qint64 got = readLargeFileInParallel(file, bytes);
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
