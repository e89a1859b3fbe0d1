#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// One element of a compiled date pattern: literal text, or a run of one pattern letter.
struct DatePatternItem {
    bool field = false;
    QString literal;
    char16_t letter = 0;
    int count = 0;
};

// Splits an ICU-style date pattern: letter runs are fields, quoted text and other characters are
// literals, "''" is a quote character. An unterminated quote runs to the end of the pattern.
QList<DatePatternItem> compileDatePattern(const QString &pattern);

// The names a locale writes dates with.
struct DateLocaleNames {
    QList<QStringList> months;   // wide, abbreviated, narrow; format then stand-alone forms
    QList<QStringList> weekdays; // Sunday first
    QList<QStringList> quarters;
    QList<QStringList> eras; // index 0 before Christ, 1 anno Domini
    QStringList amPm;
};

// The date names of a locale ("en-US" for an absent or empty tag), loaded once per thread.
const DateLocaleNames &dateLocaleNames(const std::optional<QString> &locale);

} // namespace qv
