/*
 * Renders one value with a spreadsheet format code and prints the text. The value's kind is taken
 * from the optional third argument or guessed from whether the text reads as a number; it decides
 * both how the value is built and which cell type goes to the formatter with it. Wrong arguments,
 * unreadable values and formatter errors end through fail, so output appears just on success.
 */
#include "command.h"
#include "date_time_argument.h"

#include "core/format/format_renderer.h"

QV_DEV_COMMAND("format", "qv-dev format CODE VALUE [number|date|text]",
               "renders a value with a spreadsheet format code", [](const QStringList &args) -> int {
                   if (args.size() < 2 || args.size() > 3)
                       return qv::dev::fail(QStringLiteral("usage: qv-dev format CODE VALUE [number|date|text]"));
                   const QString &code = args[0];
                   const QString &text = args[1];
                   QString type = args.size() == 3 ? args[2] : QString();
                   bool isNumber = false;
                   // Parsed before the kind is known because the outcome serves twice: it picks
                   // the default kind, and it rejects text given explicitly as a number.
                   const double number = text.trimmed().toDouble(&isNumber);
                   if (type.isEmpty())
                       type = isNumber ? QStringLiteral("number") : QStringLiteral("text");
                   qv::FormatValue value;
                   // Already right for text; the number and date branches replace it. Value and
                   // cell type must agree, so a new kind has to set both.
                   qv::CellType cellType = qv::CellType::sharedString;
                   if (type == QLatin1String("number")) {
                       if (!isNumber)
                           return qv::dev::fail(QStringLiteral("not a number: %1").arg(text));
                       // Whole numbers written without a point are integers, as in formulas.
                       bool isInteger = false;
                       // "42" becomes an integer, while "42.5" and "1e3" stay real. Digits too
                       // long for 64 bits also fail here and fall back to the real value parsed
                       // above.
                       const qint64 integer = text.trimmed().toLongLong(&isInteger);
                       value = isInteger ? qv::FormatValue::ofInteger(integer) : qv::FormatValue::ofReal(number);
                       cellType = qv::CellType::number;
                   } else if (type == QLatin1String("date")) {
                       const std::optional<qv::dev::DateTimeArgument> date = qv::dev::readDateTimeArgument(text);
                       if (!date)
                           return qv::dev::fail(qv::dev::dateTimeArgumentError(text));
                       value = qv::FormatValue::ofDateTime(date->fields, date->utc);
                       cellType = qv::CellType::date;
                   } else if (type == QLatin1String("text")) {
                       value = qv::FormatValue::ofText(text);
                   } else {
                       // Reached just for a third argument that was given, as the guessed kind is
                       // number or text.
                       return qv::dev::fail(QStringLiteral("unknown value kind: %1 (number, date or text)").arg(type));
                   }
                   const qv::FormatResult r = qv::formatWithFormatCode(value, code, cellType);
                   if (!r.ok())
                       return qv::dev::fail(r.error);
                   qv::dev::out(r.text + QLatin1Char('\n'));
                   return 0;
               });
