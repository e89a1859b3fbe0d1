#pragma once

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

// The content of a chosen file, readable once. A stream that fails throws ImportError from
// readAll and is not read further.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    virtual QCoro::Task<QByteArray> readAll() = 0;
    // A new stream over the same content from its start, for reading it once more; null when the
    // content can only be read once.
    virtual std::unique_ptr<ByteStream> reopen() const { return nullptr; }
};

// A stream over bytes already in memory (an output's content, a test's fixture).
class BufferByteStream : public ByteStream {
public:
    explicit BufferByteStream(QByteArray bytes) : m_bytes(std::move(bytes)) { }
    QCoro::Task<QByteArray> readAll() override;

private:
    QByteArray m_bytes;
    bool m_read = false;
};

} // namespace qv
