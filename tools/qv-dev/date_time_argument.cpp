/*
 * Turns the text into calendar fields and those into an instant. The pattern, the range checks and
 * `civilToMicros` follow one another, and a failure in one of them gives no value.
 */
#include "date_time_argument.h"

#include <QRegularExpression>

namespace qv::dev {

std::optional<DateTimeArgument> readDateTimeArgument(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(-?\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?(Z?)$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    DateTimeArgument a;
    CivilDateTime &f = a.fields;
    f.year = m.captured(1).toLongLong();
    f.month = m.captured(2).toInt();
    f.day = m.captured(3).toInt();
    f.hour = m.captured(4).toInt();
    f.minute = m.captured(5).toInt();
    f.second = m.captured(6).toInt();
    // Padded on the right because the digits are a fraction: ".5" becomes 500000 microseconds, and
    // no fraction becomes 0.
    f.microsecond = m.captured(7).leftJustified(6, QLatin1Char('0')).toInt();
    a.utc = !m.captured(8).isEmpty();
    // The month is tested first, so `daysInMonth` is called with 1 to 12.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, int(f.month)) || f.hour > 23
        || f.minute > 59 || f.second > 59)
        return std::nullopt;
    const std::optional<qint64> micros = civilToMicros(f, a.utc);
    if (!micros)
        return std::nullopt;
    a.micros = *micros;
    return a;
}

QString dateTimeArgumentError(const QString &text)
{
    return QStringLiteral("%1 is not a date (YYYY-MM-DDTHH:MM:SS[.ffffff][Z])").arg(text);
}

} // namespace qv::dev
