#pragma once

#include "core/datetime/civil_time.h"

#include <QString>

#include <cstdint>

namespace qv {

// The kind of value handed to the format-code renderer. Only `number` and `date` let a value be
// rendered as a number or a date; with `sharedString` every value goes to the text section.
enum class CellType : std::uint8_t { number, date, sharedString };

// A value as the format-code engine sees it. Independent of the formula value type so that the
// engine sits below it; callers convert (a list or map arrives as `other` with its plain text).
struct FormatValue {
    enum class Kind : std::uint8_t { empty, real, integer, text, boolean, dateTime, other };

    Kind kind = Kind::empty;
    double real = 0.0;
    std::int64_t integer = 0;
    bool boolean = false;
    CivilDateTime date; // normalised wall-clock fields
    bool utc = false;
    QString text; // the text of `text`, the plain text of `other`

    static FormatValue ofReal(double v)
    {
        FormatValue f;
        f.kind = Kind::real;
        f.real = v;
        return f;
    }
    static FormatValue ofInteger(std::int64_t v)
    {
        FormatValue f;
        f.kind = Kind::integer;
        f.integer = v;
        return f;
    }
    static FormatValue ofText(QString v)
    {
        FormatValue f;
        f.kind = Kind::text;
        f.text = std::move(v);
        return f;
    }
    static FormatValue ofBoolean(bool v)
    {
        FormatValue f;
        f.kind = Kind::boolean;
        f.boolean = v;
        return f;
    }
    static FormatValue ofDateTime(const CivilDateTime &d, bool isUtc = false)
    {
        FormatValue f;
        f.kind = Kind::dateTime;
        f.date = d;
        f.utc = isUtc;
        return f;
    }
    // An instant in microseconds since the epoch, read in UTC or in local time.
    static FormatValue ofEpochMicros(std::int64_t micros, bool isUtc)
    {
        return ofDateTime(microsToCivil(micros, isUtc), isUtc);
    }
    static FormatValue ofOther(QString plain)
    {
        FormatValue f;
        f.kind = Kind::other;
        f.text = std::move(plain);
        return f;
    }

    bool isNumber() const { return kind == Kind::real || kind == Kind::integer; }
    double asDouble() const { return kind == Kind::integer ? double(integer) : real; }
};

// The general text form of a value: "null", "true"/"false", integers as digits, real numbers in
// their shortest form with ".0" for whole numbers, date-times as "2024-01-31 09:05:00.000" (three
// more digits when the microseconds are not zero, "Z" for UTC).
QString plainTextOf(const FormatValue &value);

// What a render gives: the text, or the failure that stopped it (a date code applied to a serial
// that is no date). Per-cell results, so no exceptions.
struct FormatResult {
    QString text;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

} // namespace qv
