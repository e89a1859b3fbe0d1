#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace qv {

// The kinds a format-code token can have. `None` is the untyped token of the scan; it can reach a
// section only through a malformed bracket and makes that section unrenderable.
enum class FormatTokenKind : std::uint8_t {
    None,
    General,
    ZeroPlaceHolder,
    HashPlaceHolder,
    DigitalPlaceHolder,
    DecimalPoint,
    ThousandsSeparator,
    Percent,
    Exponential,
    Fraction,
    Denominator,
    TextPlaceHolder,
    Literal,
    RepeatsChar,
    DateTimes,
    ElapsedDateTimes,
    Color,
    Condition,
    CurrencyLanguage,
    SwitchArgument,
    Unknown,
};

enum class FormatTokenPartKind : std::uint8_t { CurrencyString, LanguageInfo, Operator, Operand };

// The kind names as they appear in the diagnostic text forms ("" for an untyped token).
QString formatTokenKindName(FormatTokenKind kind);
QString formatTokenPartKindName(FormatTokenPartKind kind);

struct FormatTokenPart {
    FormatTokenPartKind kind = FormatTokenPartKind::CurrencyString;
    QString text;
    bool operator==(const FormatTokenPart &) const = default;
};

struct FormatToken {
    QString text;
    FormatTokenKind kind = FormatTokenKind::None;
    QList<FormatTokenPart> parts; // only "CurrencyLanguage" and "Condition" tokens have parts
    bool operator==(const FormatToken &) const = default;
    // "{text kind [parts]}", for diagnostics.
    QString toString() const;
};

enum class FormatSectionName : std::uint8_t { Positive, Negative, Zero, Text };
QString formatSectionNameText(FormatSectionName name);

struct FormatSection {
    FormatSectionName name = FormatSectionName::Positive;
    QList<FormatToken> tokens;
    // "{name [tokens]}", for diagnostics.
    QString toString() const;
};

// Splits a spreadsheet number-format code into at most four sections of tokens. Never fails: a
// malformed code yields whatever its characters make, and a code of five or more sections (or an
// empty one) yields no sections. Leading and trailing white space is ignored.
QList<FormatSection> parseFormatCode(const QString &code);

} // namespace qv
