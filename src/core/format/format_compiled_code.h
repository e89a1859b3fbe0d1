#pragma once

#include "core/format/format_code.h"
#include "core/format/format_date_symbols.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// A parsed format code together with what the renderer works out once per code rather than once
// per value: the placeholder counts of each section, the pieces its numbers are assembled from and
// the fields its dates show. Shared by every render of the same code.

enum class SectionMode : std::uint8_t { number, date, raw };

struct NumberPiece {
    enum class Type : std::uint8_t { text, digits, fraction, denominator } type = Type::text;
    QString text;           // text
    std::int64_t value = 0; // fraction: the limit 10^n - 1; denominator: the denominator
    bool afterFraction = false;
};

struct NumberPlan {
    int fractionHashCount = 0;
    int fractionZeroCount = 0;
    int integerHashCount = 0;
    int integerZeroCount = 0;
    int exponentDigits = 0;
    int percentCount = 0;
    bool useThousands = false;
    bool useFraction = false;
    bool useExponent = false;
    // A "?/?" with no "#" or "0" before it shows the improper fraction.
    bool improperFraction = false;
    // A placeholder separated from the digits by a literal: the section cannot be rendered.
    bool unrenderable = false;
    QString switchArgument;
    std::vector<NumberPiece> pieces;
};

enum class DateField : std::uint8_t {
    year2,
    year4,
    month1,
    month2,
    monthAbbreviated,
    monthWide,
    monthNarrow,
    day1,
    day2,
    weekdayAbbreviated,
    weekdayWide,
    hour12,
    hour12Padded,
    hour24,
    hour24Padded,
    minute1,
    minute2,
    second1,
    second2,
    amPm,
};

struct DatePiece {
    enum class Type : std::uint8_t {
        text,
        field,
        millis,
        elapsedHours,
        elapsedMinutes,
        elapsedSeconds
    } type = Type::text;
    DateField field = DateField::year4;
    int width = 0; // millis: digits shown (1..3)
    QString text;  // text; field: its template name ("yyyy")
};

struct DatePlan {
    std::vector<DatePiece> pieces;
    bool sawDateToken = false;
    bool needsElapsed = false;
    QString languageId; // "" when the code names none that is known
    QString switchArgument;
    const FormatDateSymbols *symbols = nullptr;
};

struct CompiledSection {
    SectionMode positiveMode = SectionMode::raw; // when rendered as the positive section
    SectionMode otherMode = SectionMode::raw;    // as the negative or zero section
    bool useMilliseconds = false;
    NumberPlan number;
    DatePlan date;
};

struct CompiledFormatCode {
    QList<FormatSection> sections;
    std::vector<CompiledSection> compiled; // one per section
};

std::shared_ptr<const CompiledFormatCode> compileFormatCode(const QString &code);
DatePlan compileDatePlan(const FormatSection &section);

} // namespace qv
