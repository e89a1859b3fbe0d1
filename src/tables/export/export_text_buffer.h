#pragma once

#include "tables/memory/mapped_buffer.h"

#include <QByteArray>
#include <QStringView>

#include <cstring>
#include <string_view>

namespace qv {

// The UTF-8 content of one CSV or JSON file as it is encoded: one buffer that grows geometrically,
// written through a raw pointer so that appending a field costs no allocation and no size bookkeeping
// of QByteArray. Lone surrogates become U+FFFD.
class ExportTextBuffer {
public:
    // Where the bytes live. `bytes`: a QByteArray, which take() hands over without a copy. `pages`:
    // memory mapped from the system for a run that is copied into a file and then dropped; it goes
    // back to the system at once, where freed heap memory may stay with the process.
    enum class Storage { bytes, pages };

    ExportTextBuffer() = default;
    explicit ExportTextBuffer(Storage storage) : m_storage(storage) { }
    ~ExportTextBuffer();
    ExportTextBuffer(const ExportTextBuffer &) = delete;
    ExportTextBuffer &operator=(const ExportTextBuffer &) = delete;
    ExportTextBuffer(ExportTextBuffer &&other) noexcept;
    ExportTextBuffer &operator=(ExportTextBuffer &&other) noexcept;

    qsizetype size() const { return m_end - m_begin; }

    void append(char c)
    {
        if (m_end == m_limit)
            grow(1);
        *m_end++ = c;
    }
    void append(std::string_view ascii)
    {
        if (ascii.empty())
            return;
        if (m_limit - m_end < qsizetype(ascii.size()))
            grow(qsizetype(ascii.size()));
        std::memcpy(m_end, ascii.data(), ascii.size());
        m_end += ascii.size();
    }
    void append(const ExportTextBuffer &other);
    void appendUtf8(QStringView text);
    // A CSV field: between double quotes, every quote doubled, when it holds ",", a double quote, a
    // carriage return or a line feed; unchanged otherwise.
    void appendCsvField(QStringView field);
    // A JSON string literal: a quote, a backslash and the characters below U+0020 escaped (the short
    // forms \b \f \n \r \t, else \u00XX), everything else as UTF-8.
    void appendJsonString(QStringView text);
    // The same without the quotes around it, for a text written in parts (parts that do not split a
    // surrogate pair give the literal's content).
    void appendJsonEscaped(QStringView text);
    // The same two of a text given as Latin-1 bytes, one a character (a string pool's stored form).
    void appendCsvFieldLatin1(const char *text, qsizetype n);
    void appendJsonStringLatin1(const char *text, qsizetype n);

    // Room for at least `bytes` more.
    void reserve(qsizetype bytes)
    {
        if (m_limit - m_end < bytes)
            grow(bytes);
    }
    // Writing in place: room(n) gives where at most n more bytes may be written, commit() takes the
    // end of what was.
    char *room(qsizetype bytes)
    {
        reserve(bytes);
        return m_end;
    }
    void commit(char *end) { m_end = end; }

    // The content so far (not NUL-terminated unless a '\0' was appended); valid until the next append.
    const char *data() const { return m_begin; }
    // Empties the buffer and keeps its memory, for a buffer reused for many short texts.
    void clear() { m_end = m_begin; }

    // The content; the buffer is empty afterwards.
    QByteArray take();

private:
    void grow(qsizetype needed);
    void release();

    Storage m_storage = Storage::bytes;
    QByteArray m_bytes; // bytes: its size is the capacity; the content ends at m_end
    MappedBuffer m_pages;
    char *m_begin = nullptr;
    char *m_end = nullptr;
    char *m_limit = nullptr;
};

} // namespace qv
