/*
 * Turns a tagged value into its plain text, reading only the members its kind selects; an empty
 * value becomes "null".
 */
#include "core/format/format_value.h"

#include "core/format/decimal_digits.h"

namespace qv {

QString plainTextOf(const FormatValue &v)
{
    switch (v.kind) {
    case FormatValue::Kind::empty: return QStringLiteral("null");
    case FormatValue::Kind::real: return QString::fromStdString(decimal::plainNumberText(v.real));
    case FormatValue::Kind::integer: return QString::number(v.integer);
    case FormatValue::Kind::text: return v.text;
    case FormatValue::Kind::boolean: return v.boolean ? QStringLiteral("true") : QStringLiteral("false");
    case FormatValue::Kind::other: return v.text;
    case FormatValue::Kind::dateTime: return civilDateTimeText(v.date, v.utc);
    }
    // Reached only if `kind` holds none of the enumerators, since each case returns.
    return QString();
}

} // namespace qv
