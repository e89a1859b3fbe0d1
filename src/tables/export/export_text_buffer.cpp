#include "tables/export/export_text_buffer.h"

#include "tables/export/utf8_encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace qv {

namespace {

// One CSV field of the `n` characters at `s` (UTF-16 code units or Latin-1 bytes) written at `p`
// through `encode`: quoted, with its quotes doubled, when it holds a comma, a quote or a line break.
// Gives the end of what it wrote.
template <class Char, class Encode>
char *writeCsvField(char *p, const Char *s, qsizetype n, Encode encode)
{
    bool quote = false;
    for (qsizetype i = 0; i < n && !quote; ++i)
        quote = s[i] == ',' || s[i] == '"' || s[i] == '\r' || s[i] == '\n';
    if (!quote)
        return encode(p, s, n);
    *p++ = '"';
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == '"') {
            p = encode(p, s + from, i + 1 - from);
            *p++ = '"';
            from = i + 1;
        }
    }
    p = encode(p, s + from, n - from);
    *p++ = '"';
    return p;
}

// The first place from `i` on where a character may need an escape: UTF-16 is passed over four
// code units at a time; Latin-1 texts (a pool's narrow ones, mostly short) one at a time.
qsizetype skipPlainJson(const char16_t *s, qsizetype i, qsizetype n)
{
    while (n - i >= 4 && !jsonEscapeAmong4(s + i))
        i += 4;
    return i;
}

qsizetype skipPlainJson(const char *, qsizetype i, qsizetype)
{
    return i;
}

// The content of a JSON string literal for the `n` characters at `s`, written at `p` through
// `encode`: a quote, a backslash and every character below U+0020 escaped, with the short forms
// where JSON has one and \u00XX for the others. Gives the end of what it wrote; `p` must have room
// for 6 bytes a character.
template <class Char, class Encode>
char *writeJsonEscaped(char *p, const Char *s, qsizetype n, Encode encode)
{
    static constexpr char hex[] = "0123456789abcdef";
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        i = skipPlainJson(s, i, n);
        if (i >= n)
            break;
        const auto c = static_cast<std::make_unsigned_t<Char>>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        p = encode(p, s + from, i - from);
        from = i + 1;
        *p++ = '\\';
        switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        default:
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = hex[(c >> 4) & 0xF];
            *p++ = hex[c & 0xF];
        }
    }
    return encode(p, s + from, n - from);
}

} // namespace

ExportTextBuffer::ExportTextBuffer(ExportTextBuffer &&other) noexcept
    : m_storage(other.m_storage), m_bytes(std::move(other.m_bytes)), m_pages(std::move(other.m_pages)),
      m_begin(std::exchange(other.m_begin, nullptr)), m_end(std::exchange(other.m_end, nullptr)),
      m_limit(std::exchange(other.m_limit, nullptr))
{ }

ExportTextBuffer &ExportTextBuffer::operator=(ExportTextBuffer &&other) noexcept
{
    if (this != &other) {
        release();
        m_storage = other.m_storage;
        m_bytes = std::move(other.m_bytes);
        m_pages = std::move(other.m_pages);
        m_begin = std::exchange(other.m_begin, nullptr);
        m_end = std::exchange(other.m_end, nullptr);
        m_limit = std::exchange(other.m_limit, nullptr);
    }
    return *this;
}

ExportTextBuffer::~ExportTextBuffer()
{
    release();
}

void ExportTextBuffer::release()
{
    m_pages.release();
    m_bytes = QByteArray();
    m_begin = m_end = m_limit = nullptr;
}

void ExportTextBuffer::grow(qsizetype needed)
{
    const qsizetype used = size();
    const qsizetype capacity = m_limit - m_begin;
    if (m_storage == Storage::pages) {
        // Whole pages, doubling; untouched pages cost no memory.
        const qsizetype size = std::max({qsizetype(1) << 16, 2 * capacity, used + needed});
        m_pages.grow(std::size_t(size), std::size_t(used));
        m_begin = m_pages.data();
        m_end = m_begin + used;
        m_limit = m_begin + m_pages.capacity();
        return;
    }
    // Doubling keeps the cost of growth linear; the untouched tail of a large block costs no memory.
    const qsizetype size = std::max({qsizetype(256), 2 * capacity, used + needed});
    m_bytes.resize(size);
    m_begin = m_bytes.data();
    m_end = m_begin + used;
    m_limit = m_begin + size;
}

void ExportTextBuffer::append(const ExportTextBuffer &other)
{
    const qsizetype n = other.size();
    if (n == 0)
        return;
    reserve(n);
    std::memcpy(m_end, other.m_begin, std::size_t(n));
    m_end += n;
}

void ExportTextBuffer::appendUtf8(QStringView text)
{
    const qsizetype n = text.size();
    reserve(3 * n);
    m_end = encodeUtf8(m_end, text.utf16(), n);
}

void ExportTextBuffer::appendCsvField(QStringView field)
{
    // A doubled quote takes 2 bytes, any other code unit at most 3.
    reserve(3 * field.size() + 2);
    m_end = writeCsvField(m_end, field.utf16(), field.size(), encodeUtf8);
}

void ExportTextBuffer::appendJsonString(QStringView text)
{
    // An escaped control character takes 6 bytes, any other code unit at most 3.
    reserve(6 * text.size() + 2);
    *m_end++ = '"';
    m_end = writeJsonEscaped(m_end, text.utf16(), text.size(), encodeUtf8);
    *m_end++ = '"';
}

void ExportTextBuffer::appendJsonEscaped(QStringView text)
{
    reserve(6 * text.size());
    m_end = writeJsonEscaped(m_end, text.utf16(), text.size(), encodeUtf8);
}

void ExportTextBuffer::appendCsvFieldLatin1(const char *text, qsizetype n)
{
    // A doubled quote takes 2 bytes, any other character at most 2.
    reserve(2 * n + 2);
    m_end = writeCsvField(m_end, text, n, encodeLatin1);
}

void ExportTextBuffer::appendJsonStringLatin1(const char *text, qsizetype n)
{
    // An escaped control character takes 6 bytes, any other character at most 2.
    reserve(6 * n + 2);
    *m_end++ = '"';
    m_end = writeJsonEscaped(m_end, text, n, encodeLatin1);
    *m_end++ = '"';
}

QByteArray ExportTextBuffer::take()
{
    if (m_storage == Storage::pages) {
        QByteArray copy(m_begin, size());
        release();
        return copy;
    }
    m_bytes.resize(size());
    // Give back the tail that doubling left unused.
    if (m_bytes.capacity() > m_bytes.size() + m_bytes.size() / 8 + 4096)
        m_bytes.squeeze();
    m_begin = m_end = m_limit = nullptr;
    return std::exchange(m_bytes, QByteArray());
}

} // namespace qv
