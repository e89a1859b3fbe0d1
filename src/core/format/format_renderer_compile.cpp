// The first phase of a render: a format code's sections compiled into what each renders as (number,
// date or its plain text) and the pieces of its numbers and dates, once per code.
#include "core/format/format_compiled_code.h"
#include "core/format/format_language_tag.h"

#include <algorithm>

namespace qv {

namespace {

using K = FormatTokenKind;

bool isSupportedKind(K k)
{
    // A token of one of these three kinds makes a negative or zero section raw, and a positive one
    // too when it stands before the first date token.
    return k != K::None && k != K::Condition && k != K::Unknown;
}

bool isNumberKind(K k)
{
    // The decimal point is not listed, which lets "ss.000" pass positiveModeOf as a date: there
    // only the zeros count as number tokens.
    switch (k) {
    case K::Denominator:
    case K::DigitalPlaceHolder:
    case K::Exponential:
    case K::Fraction:
    case K::HashPlaceHolder:
    case K::Percent:
    case K::ZeroPlaceHolder: return true;
    default: return false;
    }
}

bool isDateKind(K k)
{
    return k == K::DateTimes || k == K::ElapsedDateTimes;
}

bool isAmPmMarker(const QString &t)
{
    // The whole token must match, in either case; a lone "A" or "P" is no marker.
    return t.compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0
        || t.compare(QStringView(u"上午/下午"), Qt::CaseInsensitive) == 0;
}

// Reads the parts of a "[$...-...]" token: the currency text and the language id.
void applyLanguageInfo(const FormatToken &token, QString &languageId, QString &currencyText)
{
    for (const FormatTokenPart &part : token.parts) {
        if (part.kind == FormatTokenPartKind::LanguageInfo) {
            QString id = part.text.toUpper();
            // The system's own ids for "the user's long date" and "time" stand for US English.
            if (id == QLatin1String("F800") || id == QLatin1String("F400"))
                id = QStringLiteral("409");
            // An unknown id ends the reading: a currency text found earlier is kept, and the parts
            // after it are skipped.
            if (formatLanguageTagForLcid(id).isEmpty())
                return;
            languageId = id;
        } else if (part.kind == FormatTokenPartKind::CurrencyString) {
            currencyText = part.text;
        } else {
            return;
        }
    }
}

// ---- compiling a section ----

SectionMode positiveModeOf(const FormatSection &s, bool &useMilliseconds)
{
    // Decides in two passes. The first runs up to the first date token and settles whether this is
    // a number, a date or neither. The second checks a date section for number placeholders, of
    // which only zeros are allowed, as milliseconds. So "ss.000" is a date, while "0 yyyy" and
    // "yyyy #" are raw.
    bool numberSeen = false;
    bool dateFound = false;
    for (const FormatToken &t : s.tokens) {
        if (!isSupportedKind(t.kind) || t.kind == K::General)
            return SectionMode::raw;
        if (isNumberKind(t.kind))
            numberSeen = true;
        else if (isDateKind(t.kind)) {
            // Tokens past this point are seen by the second pass alone, which looks at date and
            // number kinds and ignores the others.
            dateFound = true;
            break;
        }
    }
    // A section made of literals alone ends here too and counts as a number section.
    if (!dateFound)
        return SectionMode::number;
    if (numberSeen)
        return SectionMode::raw;
    bool dateSeen = false;
    useMilliseconds = false;
    for (const FormatToken &t : s.tokens) {
        if (isDateKind(t.kind)) {
            // Milliseconds can only close a date: once zeros have been seen, a further date token,
            // as in "ss.000 hh", makes the section raw.
            if (dateSeen && useMilliseconds)
                return SectionMode::raw;
            dateSeen = true;
        } else if (isNumberKind(t.kind)) {
            if (t.kind == K::ZeroPlaceHolder)
                useMilliseconds = true;
            else
                return SectionMode::raw;
        }
    }
    return SectionMode::date;
}

SectionMode otherModeOf(const FormatSection &s)
{
    // Negative and zero sections do not render as dates, so one date token anywhere is enough to
    // make them raw.
    for (const FormatToken &t : s.tokens)
        if (!isSupportedKind(t.kind) || t.kind == K::General || isDateKind(t.kind))
            return SectionMode::raw;
    return SectionMode::number;
}

std::int64_t limitForLength(qsizetype n)
{
    // Gives the largest number of n digits: 2 gives 99 and 0 gives 0. The cap at 18 digits keeps
    // the product within 64 bits.
    std::int64_t limit = 1;
    for (qsizetype i = 0; i < n && i < 18; ++i)
        limit *= 10;
    return limit - 1;
}

NumberPlan compileNumberPlan(const FormatSection &s)
{
    // Two passes over the same tokens. The first only counts placeholders and sets flags. The
    // second lays out the pieces in display order, with a single `digits` piece at the first "#"
    // or "0" standing for the whole number; later runs add no piece, as their widths are already
    // in the counts.
    NumberPlan p;
    bool afterDecimalPoint = false;
    for (const FormatToken &t : s.tokens) {
        const int len = int(t.text.size());
        switch (t.kind) {
        case K::HashPlaceHolder:
            if (afterDecimalPoint)
                p.fractionHashCount += len;
            else
                p.integerHashCount += len;
            break;
        case K::Exponential: p.useExponent = true; break;
        case K::ThousandsSeparator: p.useThousands = true; break;
        case K::Percent: p.percentCount += len; break;
        case K::DecimalPoint: afterDecimalPoint = true; break;
        case K::Fraction: p.useFraction = true; break;
        case K::SwitchArgument: p.switchArgument = t.text; break;
        case K::ZeroPlaceHolder:
            // A zero discards the "#" counted so far. "#,##0.00" reaches three hashes, then ends
            // with integerHashCount 0, integerZeroCount 1 and fractionZeroCount 2.
            p.integerHashCount = 0;
            // In "0.00E+00" the zeros before the exponent sign give fractionZeroCount 2 and those
            // after it give exponentDigits 2, so this test has to come before the plain fraction
            // one.
            if (afterDecimalPoint && p.useExponent)
                p.exponentDigits += len;
            else if (afterDecimalPoint)
                p.fractionZeroCount += len;
            else
                p.integerZeroCount += len;
            break;
        default: break;
        }
    }
    bool digitsWritten = false;
    bool literalAfterDigits = false;
    bool fractionSeen = false;
    QString languageId;
    QString currencyText;
    for (const FormatToken &t : s.tokens) {
        switch (t.kind) {
        case K::CurrencyLanguage:
            applyLanguageInfo(t, languageId, currencyText);
            // A token such as "[$-409]" names a language but no currency and must not leave an
            // empty piece.
            if (!currencyText.isEmpty())
                p.pieces.push_back({NumberPiece::Type::text, currencyText, 0, fractionSeen});
            break;
        case K::Literal:
            if (digitsWritten)
                literalAfterDigits = true;
            if (!t.text.isEmpty())
                p.pieces.push_back({NumberPiece::Type::text, t.text, 0, fractionSeen});
            break;
        case K::HashPlaceHolder:
        case K::ZeroPlaceHolder:
            // The number is written in one place, so a literal may not split its digits: a zero, a
            // literal and another zero are refused. The "?" runs are not tested here, which is why
            // "# ?/?" passes despite its space.
            if (literalAfterDigits && digitsWritten)
                p.unrenderable = true;
            if (!digitsWritten)
                p.pieces.push_back({NumberPiece::Type::digits, QString(), 0, fractionSeen});
            digitsWritten = true;
            break;
        case K::Fraction:
            if (!fractionSeen && !digitsWritten)
                p.improperFraction = true;
            fractionSeen = true;
            break;
        default: break;
        }
        if (fractionSeen) {
            if (t.kind == K::DigitalPlaceHolder)
                p.pieces.push_back({NumberPiece::Type::fraction, QString(), limitForLength(t.text.size()), true});
            else if (t.kind == K::Denominator) {
                // Bounded below 10^18 so that numerator arithmetic stays within 128 bits; a longer
                // denominator leaves the value to General.
                std::int64_t d = 0;
                for (QChar c : t.text) {
                    // Characters other than the digits 0 to 9 are skipped and do not end the
                    // number.
                    if (c.unicode() < '0' || c.unicode() > '9')
                        continue;
                    constexpr std::int64_t kLargest = 999'999'999'999'999'999LL;
                    const int digit = c.unicode() - '0';
                    // Tests d * 10 + digit > kLargest without computing the product, so nothing
                    // can overflow. After 18 digits with no leading zero, d is at least 10^17
                    // while the right side is 99'999'999'999'999'999, so a 19th digit is refused.
                    if (d > (kLargest - digit) / 10) {
                        p.unrenderable = true;
                        d = 0;
                        break;
                    }
                    d = d * 10 + digit;
                }
                p.pieces.push_back({NumberPiece::Type::denominator, QString(), d, true});
            }
        }
    }
    return p;
}

// Whether the one- or two-letter "m" run at `pos` means a month rather than minutes.
bool isMonthToken(const QList<FormatToken> &tokens, qsizetype pos)
{
    // Looks back to the nearest date token, then ahead to the next DateTimes token. An elapsed
    // token, hours or seconds before, or seconds after, mean minutes. In "yyyy-mm-dd hh:mm:ss" the
    // first "mm" lies between "yyyy" and "dd" and is a month; the second follows "hh" and is
    // minutes.
    for (qsizetype i = pos - 1; i >= 0; --i) {
        const FormatToken &t = tokens[i];
        if (!isDateKind(t.kind))
            continue;
        if (t.kind == K::ElapsedDateTimes)
            return false;
        const QString u = t.text.toUpper();
        if (u.contains(QLatin1Char('H')) || u.contains(QLatin1Char('S')))
            return false;
        break;
    }
    for (qsizetype i = pos + 1; i < tokens.size(); ++i) {
        const FormatToken &t = tokens[i];
        if (t.kind != K::DateTimes)
            continue;
        if (t.text.toUpper().contains(QLatin1Char('S')))
            return false;
        break;
    }
    return true;
}

bool amPmFollows(const QList<FormatToken> &tokens, qsizetype pos)
{
    // The search ends at the next hour token, so an hour answers only to a marker that comes
    // before another hour. In "h:mm AM/PM" the minutes are passed over and the marker is found.
    for (qsizetype i = pos + 1; i < tokens.size(); ++i) {
        const FormatToken &t = tokens[i];
        if (t.kind != K::DateTimes)
            continue;
        if (isAmPmMarker(t.text))
            return true;
        if (t.text.toUpper().contains(QLatin1Char('H')))
            return false;
    }
    return false;
}

void addField(DatePlan &plan, DateField f, const char *name)
{
    DatePiece piece;
    piece.type = DatePiece::Type::field;
    piece.field = f;
    piece.text = QString::fromLatin1(name);
    plan.pieces.push_back(std::move(piece));
}

void addText(DatePlan &plan, const QString &text)
{
    if (text.isEmpty())
        return;
    // Neighbouring texts grow one piece, so a plan never holds two text pieces in a row.
    if (!plan.pieces.empty() && plan.pieces.back().type == DatePiece::Type::text) {
        plan.pieces.back().text += text;
        return;
    }
    DatePiece piece;
    piece.type = DatePiece::Type::text;
    piece.text = text;
    plan.pieces.push_back(std::move(piece));
}

void dateTokenToTemplate(DatePlan &plan, const QList<FormatToken> &tokens, qsizetype pos, bool &amPmSeen)
{
    const QString &t = tokens[pos].text;
    // Has to come first: the letters of "AM/PM" would otherwise match the month and weekday tests
    // below.
    if (isAmPmMarker(t)) {
        addField(plan, DateField::amPm, "a");
        amPmSeen = true;
        return;
    }
    const QString u = t.toUpper();
    const qsizetype n = t.size();
    // Each month form returns at once. A run of one or two letters that isMonthToken turns down
    // falls through to the minutes further down.
    if (u.contains(QLatin1Char('M'))) {
        if (n == 1 && isMonthToken(tokens, pos))
            return addField(plan, DateField::month1, "M");
        if (n == 2 && isMonthToken(tokens, pos))
            return addField(plan, DateField::month2, "MM");
        if (n == 3)
            return addField(plan, DateField::monthAbbreviated, "MMM");
        // Five letters mean the narrow name, so longer runs go back to the wide one together with
        // four.
        if (n == 4 || n > 5)
            return addField(plan, DateField::monthWide, "MMMM");
        if (n == 5)
            return addField(plan, DateField::monthNarrow, "MMMMM");
    }
    if (u.contains(QLatin1Char('Y')))
        n <= 2 ? addField(plan, DateField::year2, "yy") : addField(plan, DateField::year4, "yyyy");
    else if (u.contains(QLatin1Char('G')))
        addText(plan, QStringLiteral("G"));
    else if (u.contains(QLatin1Char('E')))
        addField(plan, DateField::year4, "yyyy");

    // One or two letters add nothing; a weekday needs at least "aaa".
    if (u.contains(QLatin1Char('A'))) {
        if (n == 3)
            addField(plan, DateField::weekdayAbbreviated, "EEE");
        else if (n >= 4)
            addField(plan, DateField::weekdayWide, "EEEE");
    } else if (u.contains(QLatin1Char('D'))) {
        if (n == 1)
            addField(plan, DateField::day1, "d");
        else if (n == 2)
            addField(plan, DateField::day2, "dd");
        else if (n == 3)
            addField(plan, DateField::weekdayAbbreviated, "EEE");
        else
            addField(plan, DateField::weekdayWide, "EEEE");
    }
    if (u.contains(QLatin1Char('H'))) {
        // A marker on either side selects the 12-hour clock: amPmSeen covers one already passed,
        // amPmFollows one still to come. Thus "h:mm AM/PM" gives "h" and "h:mm" alone gives "H".
        const bool twelve = amPmSeen || amPmFollows(tokens, pos);
        if (twelve)
            n == 1 ? addField(plan, DateField::hour12, "h") : addField(plan, DateField::hour12Padded, "hh");
        else
            n == 1 ? addField(plan, DateField::hour24, "H") : addField(plan, DateField::hour24Padded, "HH");
    }
    // Only one or two letters get this far, since every longer "m" run has returned above as a
    // month.
    if (u.contains(QLatin1Char('M')))
        n == 1 ? addField(plan, DateField::minute1, "m") : addField(plan, DateField::minute2, "mm");
    if (u.contains(QLatin1Char('S')))
        n == 1 ? addField(plan, DateField::second1, "s") : addField(plan, DateField::second2, "ss");
}

} // namespace

DatePlan compileDatePlan(const FormatSection &section)
{
    // Walks the tokens once, in order, and appends what each shows. Kinds without a case, such as
    // a thousands separator, leave no trace in the result.
    DatePlan plan;
    QString currencyText;
    bool amPmSeen = false;
    const QList<FormatToken> &tokens = section.tokens;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const FormatToken &t = tokens[i];
        switch (t.kind) {
        case K::CurrencyLanguage:
            applyLanguageInfo(t, plan.languageId, currencyText);
            addText(plan, currencyText);
            break;
        case K::DateTimes:
            dateTokenToTemplate(plan, tokens, i, amPmSeen);
            plan.sawDateToken = true;
            break;
        case K::ElapsedDateTimes: {
            const QString u = t.text.toUpper();
            DatePiece piece;
            if (u.contains(QLatin1Char('H')))
                piece.type = DatePiece::Type::elapsedHours;
            else if (u.contains(QLatin1Char('M')))
                piece.type = DatePiece::Type::elapsedMinutes;
            else if (u.contains(QLatin1Char('S')))
                piece.type = DatePiece::Type::elapsedSeconds;
            // A token with none of the three letters adds no piece and asks for no elapsed time,
            // yet it still counts as a date token below.
            if (piece.type != DatePiece::Type::text) {
                plan.pieces.push_back(std::move(piece));
                plan.needsElapsed = true;
            }
            plan.sawDateToken = true;
            break;
        }
        case K::Literal: addText(plan, t.text); break;
        case K::DecimalPoint: addText(plan, QStringLiteral(".")); break;
        case K::SwitchArgument: plan.switchArgument = t.text; break;
        case K::ZeroPlaceHolder: {
            DatePiece piece;
            piece.type = DatePiece::Type::millis;
            // A longer run of zeros counts as three, as milliseconds have no further digits.
            piece.width = int(std::min<qsizetype>(t.text.size(), 3));
            plan.pieces.push_back(std::move(piece));
            break;
        }
        default: break;
        }
    }
    // Done after the loop, since a language token may stand anywhere in the section. The plan can
    // keep a bare pointer because forLanguageTag's results are never freed during the run.
    plan.symbols = &FormatDateSymbols::forLanguageTag(formatLanguageTagForLcid(plan.languageId));
    return plan;
}

std::shared_ptr<const CompiledFormatCode> compileFormatCode(const QString &code)
{
    auto c = std::make_shared<CompiledFormatCode>();
    c->sections = parseFormatCode(code);
    // Entry i of `compiled` belongs to section i. formatWithFormatCode uses one index for both, so
    // the two must keep the same length and order.
    c->compiled.resize(size_t(c->sections.size()));
    for (qsizetype i = 0; i < c->sections.size(); ++i) {
        const FormatSection &s = c->sections[i];
        CompiledSection &cs = c->compiled[size_t(i)];
        // The two modes agree on numbers and differ on dates: "yyyy" is a date as the positive
        // section and raw as any other.
        cs.positiveMode = positiveModeOf(s, cs.useMilliseconds);
        cs.otherMode = otherModeOf(s);
        // Only the plan a mode calls for is built; the other keeps its defaults and must not be
        // rendered. A raw section gets neither.
        if (cs.positiveMode == SectionMode::number || cs.otherMode == SectionMode::number)
            cs.number = compileNumberPlan(s);
        if (cs.positiveMode == SectionMode::date)
            cs.date = compileDatePlan(s);
    }
    return c;
}

} // namespace qv
