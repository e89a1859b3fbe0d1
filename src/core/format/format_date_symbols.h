#pragma once

#include <QString>

#include <array>

namespace qv {

// The names a date code shows in one locale: Gregorian calendar, format context. Digits are always
// Latin; the engine writes them itself.
struct FormatDateSymbols {
    std::array<QString, 12> monthsWide;
    std::array<QString, 12> monthsAbbreviated;
    std::array<QString, 12> monthsNarrow;
    std::array<QString, 7> weekdaysWide;        // Sunday first
    std::array<QString, 7> weekdaysAbbreviated; // Sunday first
    QString am;
    QString pm;

    // The symbols of a language tag ("de-DE"); "" and "en-US" give the built-in US English names.
    // Looked up once per tag and kept for the whole run.
    static const FormatDateSymbols &forLanguageTag(const QString &tag);
};

} // namespace qv
