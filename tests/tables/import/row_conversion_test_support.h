#pragma once

// Helpers of the row conversion tests of CSV and workbook sources.

#include "core/datetime/civil_time.h"
#include "core/table/formula_value.h"
#include "core/model/column_definition.h"
#include "tables/csv/csv_source.h"

namespace qv::test {

inline ColumnDefinition col(const char *id, ColumnType type, const char *format = "")
{
    return ColumnDefinition(QString::fromUtf8(id), type, QString::fromUtf8(id), QString::fromUtf8(format));
}

// A value as the tests compare it: texts between single quotes, anything else as its plain text.
inline QString show(const FormulaValue &v)
{
    if (v.isText())
        return QStringLiteral("'") + v.asText() + QStringLiteral("'");
    return plainText(v);
}

// A CSV source loaded from `text` with the default load settings.
inline CsvSource csv(const QByteArray &text)
{
    CsvSource s(nullptr);
    s.loadBytes(text);
    s.applyLoadConfig({});
    return s;
}

inline qint64 localMicros(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return *civilToMicros(CivilDateTime{y, mo, d, h, mi, s, 0}, false);
}

} // namespace qv::test
