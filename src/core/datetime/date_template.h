#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace qv {

// A date template is text in which "{::NAME}" stands for a date field (NAME being a run of ICU
// pattern letters such as "yyyy") and every other character stands for itself.

struct DateFormatToken {
    QString token;      // the field name inside "{::" and "}"
    QString helpText;   // shown by the format pickers
    QString excelAlias; // the spreadsheet format-code equivalent; empty when there is none
};

struct DateFormatTokenGroup {
    QString groupId;
    QList<DateFormatToken> entries;
};

// The fields the format pickers offer, in picker order.
const QList<DateFormatTokenGroup> &dateFormatTokenTable();
// Field name to spreadsheet alias, for every field that has a spreadsheet equivalent.
const QHash<QString, QString> &excelTokenAliases();

// Converted templates, for the whole run: the date pattern under the template followed by ":>icu",
// the spreadsheet code (without locale prefix) under the template itself. Only ever grows.
QHash<QString, QString> templateConversionCache();

// Windows language identifier (upper-case hexadecimal without leading zeros, "409") to language
// tag ("en-US"), and the inverse.
const QMap<QString, QString> &lcidLanguageTags();
const QHash<QString, QString> &localeToLcid();

// The ICU date pattern of a template: field names stay pattern letters, every other character is
// quoted ("{::dd}. {::MMMM}" gives "dd'. 'MMMM").
QString templateToDatePattern(const QString &dateTemplate);

// The date-time (microseconds since the epoch; utc selects UTC over local time) formatted with the
// template in the locale. An absent or empty locale means "en-US", so output never depends on the
// machine; every locale uses the Gregorian calendar and Latin digits. Fails (with the reason in
// *error) only for a pattern the date formatter rejects.
std::optional<QString> formatDateWithTemplate(const QString &dateTemplate, qint64 micros, bool utc,
                                              const std::optional<QString> &locale = std::nullopt,
                                              QString *error = nullptr);

// The same with an ICU-style date pattern in place of the template (the custom format editor's
// preview, whose pattern quotes literal quotes).
std::optional<QString> formatDateWithPattern(const QString &pattern, qint64 micros, bool utc,
                                             const std::optional<QString> &locale = std::nullopt,
                                             QString *error = nullptr);

// The spreadsheet number-format code of a template, prefixed "[$-LCID]" for a known locale other
// than "en-US". Fails for a field name without spreadsheet equivalent.
std::optional<QString> templateToExcelFormatCode(const QString &dateTemplate, const QString &locale,
                                                 QString *error = nullptr);

// The template that every date text is read with unless a column names its own.
inline const QString kDefaultDateTemplate = QStringLiteral("{::yyyy}-{::MM}-{::dd}T{::HH}:{::mm}:{::ss}");

} // namespace qv
