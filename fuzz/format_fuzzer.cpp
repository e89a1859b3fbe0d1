// A spreadsheet format code (the first line) tokenized, then used to render a number (the second
// line when it reads as one, 1234.5678 otherwise) as a number and as a date serial, a fixed date and
// a text (the third line). Only a date code over a number that is no date serial may fail.

#include "fuzz/fuzz_target.h"

#include "core/format/format_code.h"
#include "core/format/format_renderer.h"

#include <QStringList>

#include <cmath>

QV_FUZZ_TARGET(format)
{
    const QStringList lines = QString::fromUtf8(qv::fuzz::bytesOf(data, size)).split(QLatin1Char('\n'));
    const QString &code = lines[0];
    for (const qv::FormatSection &section : qv::parseFormatCode(code))
        (void)section.toString();

    bool isNumber = false;
    double number = lines.size() > 1 ? lines[1].toDouble(&isNumber) : 0.0;
    if (!isNumber)
        number = 1234.5678;
    const QString text = lines.size() > 2 ? lines[2] : QStringLiteral("text");

    (void)qv::formatWithFormatCode(qv::FormatValue::ofReal(number), code, qv::CellType::number);
    (void)qv::formatWithFormatCode(qv::FormatValue::ofReal(number), code, qv::CellType::date);
    if (std::abs(number) < 9.0e18 && number == std::trunc(number))
        (void)qv::formatWithFormatCode(qv::FormatValue::ofInteger(std::int64_t(number)), code, qv::CellType::number);

    const qv::CivilDateTime when{2024, 3, 15, 14, 37, 52, 123456};
    for (const bool utc : {false, true}) {
        const qv::FormatResult r = qv::formatWithFormatCode(qv::FormatValue::ofDateTime(when, utc), code,
                                                            qv::CellType::date);
        qv::fuzz::check(r.ok(), "a date in range failed to render");
    }
    const qv::FormatResult shown = qv::formatWithFormatCode(qv::FormatValue::ofText(text), code,
                                                            qv::CellType::sharedString);
    qv::fuzz::check(shown.ok(), "a text failed to render");
    return 0;
}
