#pragma once

#include "tables/import/byte_stream.h"

#include <QString>

namespace qv {

// The content of a file on disk, read once, chunk by chunk on a worker thread so that a large file
// never holds up the UI thread. A file that cannot be opened or read fails with an ImportError
// naming it.
class FileByteStream : public ByteStream {
public:
    explicit FileByteStream(QString path, qint64 chunkBytes = kChunkBytes);
    QCoro::Task<QByteArray> readAll() override;
    std::unique_ptr<ByteStream> reopen() const override;

    static constexpr qint64 kChunkBytes = qint64(1) << 20;

private:
    QString m_path;
    qint64 m_chunkBytes;
    bool m_read = false;
};

} // namespace qv
