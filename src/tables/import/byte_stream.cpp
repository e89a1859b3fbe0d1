/*
 * Hands over the in-memory bytes once, by move; a second read throws ImportError instead.
 */
#include "tables/import/byte_stream.h"

#include "tables/import/import_error.h"

namespace qv {

QCoro::Task<QByteArray> BufferByteStream::readAll()
{
    if (m_read)
        throw ImportError(QStringLiteral("The file was already read."));
    m_read = true;
    co_return std::move(m_bytes);
}

} // namespace qv
