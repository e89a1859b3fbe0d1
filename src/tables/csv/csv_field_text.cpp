#include "tables/csv/csv_field_text.h"

namespace qv {

namespace {

// True when every byte is ASCII.
bool isAsciiField(QUtf8StringView field)
{
    const char *p = field.data();
    const char *const end = p + field.size();
    unsigned char any = 0;
    for (; p < end; ++p)
        any |= static_cast<unsigned char>(*p);
    return any < 0x80;
}

} // namespace

QString csvFieldString(QUtf8StringView field)
{
    if (!isAsciiField(field))
        return field.toString();
    QString s(field.size(), Qt::Uninitialized);
    QChar *out = s.data();
    for (const char c : field)
        *out++ = QChar(char16_t(static_cast<unsigned char>(c)));
    return s;
}

CsvFieldText::CsvFieldText(QUtf8StringView field)
{
    if (!isAsciiField(field)) {
        m_decoded = field.toString();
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
