#include "command.h"

#include "core/format/format_renderer.h"

#include <QRegularExpression>

namespace {

// "YYYY-MM-DDTHH:MM:SS[.ffffff][Z]"
bool parseDateTime(const QString &text, qv::DateTimeFields &out, bool &utc)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(-?\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?(Z?)$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    out.year = m.captured(1).toLongLong();
    out.month = m.captured(2).toInt();
    out.day = m.captured(3).toInt();
    out.hour = m.captured(4).toInt();
    out.minute = m.captured(5).toInt();
    out.second = m.captured(6).toInt();
    out.microsecond = m.captured(7).leftJustified(6, QLatin1Char('0')).toInt();
    utc = !m.captured(8).isEmpty();
    return out.month >= 1 && out.month <= 12 && out.day >= 1 && out.day <= 31 && out.hour < 24 && out.minute < 60
        && out.second < 60;
}

} // namespace

QV_DEV_COMMAND("format", "qv-dev format CODE VALUE [number|date|text]",
               "renders a value with a spreadsheet format code", [](const QStringList &args) -> int {
                   if (args.size() < 2 || args.size() > 3)
                       return qv::dev::fail(QStringLiteral("usage: qv-dev format CODE VALUE [number|date|text]"));
                   const QString &code = args[0];
                   const QString &text = args[1];
                   QString type = args.size() == 3 ? args[2] : QString();
                   bool isNumber = false;
                   const double number = text.trimmed().toDouble(&isNumber);
                   if (type.isEmpty())
                       type = isNumber ? QStringLiteral("number") : QStringLiteral("text");
                   qv::FormatValue value;
                   qv::CellType cellType = qv::CellType::sharedString;
                   if (type == QLatin1String("number")) {
                       if (!isNumber)
                           return qv::dev::fail(QStringLiteral("not a number: %1").arg(text));
                       // Whole numbers written without a point are integers, as in formulas.
                       bool isInteger = false;
                       const qint64 integer = text.trimmed().toLongLong(&isInteger);
                       value = isInteger ? qv::FormatValue::ofInteger(integer) : qv::FormatValue::ofReal(number);
                       cellType = qv::CellType::number;
                   } else if (type == QLatin1String("date")) {
                       qv::DateTimeFields date;
                       bool utc = false;
                       if (!parseDateTime(text, date, utc))
                           return qv::dev::fail(
                               QStringLiteral("not a date (YYYY-MM-DDTHH:MM:SS[.ffffff]): %1").arg(text));
                       value = qv::FormatValue::ofDateTime(date, utc);
                       cellType = qv::CellType::date;
                   } else if (type == QLatin1String("text")) {
                       value = qv::FormatValue::ofText(text);
                   } else {
                       return qv::dev::fail(QStringLiteral("unknown value kind: %1 (number, date or text)").arg(type));
                   }
                   const qv::FormatResult r = qv::formatWithFormatCode(value, code, cellType);
                   if (!r.ok())
                       return qv::dev::fail(r.error);
                   qv::dev::out(r.text + QLatin1Char('\n'));
                   return 0;
               });
