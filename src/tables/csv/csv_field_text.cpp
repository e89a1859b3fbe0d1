#include "tables/csv/csv_field_text.h"

#include "core/table/string_pool.h"

#include <cstdint>
#include <cstring>

namespace qv {

namespace {

// True when every byte is ASCII; eight bytes at a time.
bool isAsciiField(QUtf8StringView field)
{
    const char *p = field.data();
    const char *const end = p + field.size();
    std::uint64_t any = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        any |= w;
    }
    for (; p < end; ++p)
        any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080ULL) == 0;
}

} // namespace

QString csvFieldString(QUtf8StringView field)
{
    if (!isAsciiField(field))
        return utf8Text(field);
    if (field.isEmpty())
        return QString(0, Qt::Uninitialized);
    // ASCII is Latin-1, whose widening the library does many bytes at a time.
    return QString::fromLatin1(field.data(), field.size());
}

CsvFieldText::CsvFieldText(QUtf8StringView field)
{
    if (!isAsciiField(field)) {
        m_decoded = utf8Text(field);
        m_view = m_decoded;
        return;
    }
    m_buffer.resize(field.size());
    QChar *out = m_buffer.data();
    for (const char c : field)
        *out++ = QChar(char16_t(static_cast<unsigned char>(c)));
    m_view = QStringView(m_buffer.constData(), m_buffer.size());
}

} // namespace qv
