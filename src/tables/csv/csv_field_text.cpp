#include "tables/csv/csv_field_text.h"

namespace qv {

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
