#include "core/format/format_renderer.h"

#include "core/datetime/serial_date.h"
#include "core/format/decimal_digits.h"
#include "core/format/format_code_cache.h"
#include "core/format/format_compiled_code.h"
#include "core/format/format_language_tag.h"
#include "core/format/general_number_format.h"

#include <charconv>
#include <cmath>
#include <string>

namespace qv {

namespace {

using K = FormatTokenKind;

bool isSupportedKind(K k)
{
    return k != K::None && k != K::Condition && k != K::Unknown;
}

bool isNumberKind(K k)
{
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
    return t.compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0
        || t.compare(QStringView(u"上午/下午"), Qt::CaseInsensitive) == 0;
}

const char16_t *dbNumDigits(const QString &switchArgument)
{
    if (switchArgument == QLatin1String("[DBNum1]"))
        return u"○一二三四五六七八九";
    if (switchArgument == QLatin1String("[DBNum2]"))
        return u"零壹贰叁肆伍陆柒捌玖";
    if (switchArgument == QLatin1String("[DBNum3]"))
        return u"０１２３４５６７８９";
    return nullptr;
}

// Applies the section's switch argument; false when the switch is one the engine cannot render.
bool applySwitchArgument(const QString &switchArgument, QString &text)
{
    if (switchArgument.isEmpty())
        return true;
    const char16_t *digits = dbNumDigits(switchArgument);
    if (!digits)
        return false;
    for (QChar &c : text)
        if (c.unicode() >= '0' && c.unicode() <= '9')
            c = QChar(digits[c.unicode() - '0']);
    return true;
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
    bool numberSeen = false;
    bool dateFound = false;
    for (const FormatToken &t : s.tokens) {
        if (!isSupportedKind(t.kind) || t.kind == K::General)
            return SectionMode::raw;
        if (isNumberKind(t.kind))
            numberSeen = true;
        else if (isDateKind(t.kind)) {
            dateFound = true;
            break;
        }
    }
    if (!dateFound)
        return SectionMode::number;
    if (numberSeen)
        return SectionMode::raw;
    bool dateSeen = false;
    useMilliseconds = false;
    for (const FormatToken &t : s.tokens) {
        if (isDateKind(t.kind)) {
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
    for (const FormatToken &t : s.tokens)
        if (!isSupportedKind(t.kind) || t.kind == K::General || isDateKind(t.kind))
            return SectionMode::raw;
    return SectionMode::number;
}

std::int64_t limitForLength(qsizetype n)
{
    std::int64_t limit = 1;
    for (qsizetype i = 0; i < n && i < 18; ++i)
        limit *= 10;
    return limit - 1;
}

NumberPlan compileNumberPlan(const FormatSection &s)
{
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
            p.integerHashCount = 0;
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
                std::int64_t d = 0;
                for (QChar c : t.text)
                    if (d < 100'000'000'000'000'000LL)
                        d = d * 10 + (c.unicode() - '0');
                p.pieces.push_back({NumberPiece::Type::denominator, QString(), d, true});
            }
        }
    }
    return p;
}

// Whether the one- or two-letter "m" run at `pos` means a month rather than minutes.
bool isMonthToken(const QList<FormatToken> &tokens, qsizetype pos)
{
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
    if (isAmPmMarker(t)) {
        addField(plan, DateField::amPm, "a");
        amPmSeen = true;
        return;
    }
    const QString u = t.toUpper();
    const qsizetype n = t.size();
    if (u.contains(QLatin1Char('M'))) {
        if (n == 1 && isMonthToken(tokens, pos))
            return addField(plan, DateField::month1, "M");
        if (n == 2 && isMonthToken(tokens, pos))
            return addField(plan, DateField::month2, "MM");
        if (n == 3)
            return addField(plan, DateField::monthAbbreviated, "MMM");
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
        const bool twelve = amPmSeen || amPmFollows(tokens, pos);
        if (twelve)
            n == 1 ? addField(plan, DateField::hour12, "h") : addField(plan, DateField::hour12Padded, "hh");
        else
            n == 1 ? addField(plan, DateField::hour24, "H") : addField(plan, DateField::hour24Padded, "HH");
    }
    if (u.contains(QLatin1Char('M')))
        n == 1 ? addField(plan, DateField::minute1, "m") : addField(plan, DateField::minute2, "mm");
    if (u.contains(QLatin1Char('S')))
        n == 1 ? addField(plan, DateField::second1, "s") : addField(plan, DateField::second2, "ss");
}

} // namespace

DatePlan compileDatePlan(const FormatSection &section)
{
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
            piece.width = int(std::min<qsizetype>(t.text.size(), 3));
            plan.pieces.push_back(std::move(piece));
            break;
        }
        default: break;
        }
    }
    plan.symbols = &FormatDateSymbols::forLanguageTag(formatLanguageTagForLcid(plan.languageId));
    return plan;
}

std::shared_ptr<const CompiledFormatCode> compileFormatCode(const QString &code)
{
    auto c = std::make_shared<CompiledFormatCode>();
    c->sections = parseFormatCode(code);
    c->compiled.resize(size_t(c->sections.size()));
    for (qsizetype i = 0; i < c->sections.size(); ++i) {
        const FormatSection &s = c->sections[i];
        CompiledSection &cs = c->compiled[size_t(i)];
        cs.positiveMode = positiveModeOf(s, cs.useMilliseconds);
        cs.otherMode = otherModeOf(s);
        if (cs.positiveMode == SectionMode::number || cs.otherMode == SectionMode::number)
            cs.number = compileNumberPlan(s);
        if (cs.positiveMode == SectionMode::date)
            cs.date = compileDatePlan(s);
    }
    return c;
}

std::pair<std::int64_t, std::int64_t> approximateFraction(double x, std::int64_t limit)
{
    double b = std::fabs(x);
    std::int64_t h2 = 0, h1 = 1, k2 = 1, k1 = 0;
    std::int64_t num = 0, den = 0;
    bool stoppedOnRemainder = false;
    // Past 2^62 the whole part no longer fits the registers; such a value is its own numerator.
    if (b >= 4.0e18)
        return {std::int64_t(x < 0 ? -4.0e18 : 4.0e18), 1};
    while (k1 < limit) {
        const double fa = std::floor(b);
        const std::int64_t a = std::int64_t(fa);
        std::int64_t h = 0, k = 0, ah = 0, ak = 0;
        if (__builtin_mul_overflow(a, h1, &ah) || __builtin_add_overflow(ah, h2, &h)
            || __builtin_mul_overflow(a, k1, &ak) || __builtin_add_overflow(ak, k2, &k)) {
            // The next convergent does not fit: the last one is as close as 64 bits can say.
            if (k1 > 0) {
                num = h1;
                den = k1;
            }
            break;
        }
        num = h;
        den = k;
        if (b - fa < 5e-8) {
            stoppedOnRemainder = true;
            break;
        }
        b = 1.0 / (b - fa);
        if (b >= 4.0e18) { // the next term would overflow; the remainder is as good as zero
            stoppedOnRemainder = true;
            break;
        }
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
    }
    if (den > limit) {
        if (stoppedOnRemainder) {
            num = h1;
            den = k1;
        } else {
            num = h2;
            den = k2;
        }
    }
    if (x < 0)
        num = -num;
    return {num, den};
}

namespace {

void appendNumber(QString &out, std::int64_t v, int minWidth = 1)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v);
    if (v < 0)
        out += QLatin1Char('-');
    for (int i = int(res.ptr - buf); i < minWidth; ++i)
        out += QLatin1Char('0');
    out += QLatin1String(buf, qsizetype(res.ptr - buf));
}

// x in units of 1/denominator (only its fraction part unless `withWhole`), rounded half away from
// zero on the shortest decimal digits of x: 0.285 in hundredths is 29, where the binary product
// says 28.4999...
std::int64_t fractionNumerator(double x, std::int64_t denominator, bool withWhole)
{
    const DecimalDigits d = DecimalDigits::of(std::fabs(x));
    if (withWhole && d.pointPos > 17)
        return std::int64_t(std::fabs(x) * double(denominator)); // far beyond any visible fraction
    const int from = withWhole ? 0 : std::max(d.pointPos, 0);
    if (from >= d.count || denominator <= 0)
        return 0;
    const int places = d.count - d.pointPos; // digits after the point
    if (places > 37)
        return 0;
    __int128 f = 0;
    for (int i = from; i < d.count; ++i)
        f = f * 10 + (d.digits[i] - '0');
    __int128 product = f * denominator;
    for (int k = places; k < 0; ++k)
        product *= 10;
    if (places <= 0)
        return std::int64_t(product);
    __int128 scale = 1;
    for (int k = 0; k < places; ++k)
        scale *= 10;
    __int128 q = product / scale;
    if ((product % scale) * 2 >= scale)
        ++q;
    return std::int64_t(q);
}

void insertThousandsSeparators(const std::string &in, std::string &out)
{
    out.clear();
    size_t intEnd = in.find('.');
    if (intEnd == std::string::npos)
        intEnd = in.size();
    size_t digitsEnd = intEnd;
    while (digitsEnd > 0 && in[digitsEnd - 1] == '%')
        --digitsEnd;
    for (size_t i = 0; i < digitsEnd; ++i) {
        out.push_back(in[i]);
        const size_t remaining = digitsEnd - i - 1;
        if (remaining > 0 && remaining % 3 == 0)
            out.push_back(',');
    }
    out.append(in, digitsEnd, std::string::npos);
}

// Returns false when the section cannot render this number (the caller shows the plain text).
bool renderNumber(const NumberPlan &plan, double number, bool negativePrefix, QString &out)
{
    if (plan.unrenderable || !std::isfinite(number))
        return false;
    const double magnitude = std::fabs(number);
    DecimalDigits mag = DecimalDigits::of(magnitude);
    // Widths come from the positional digits of the value (a whole number counts one fraction
    // digit, as its plain text "100.0" does), never from an exponent form.
    const int intLen = (mag.count > 0 && mag.pointPos > 0) ? mag.pointPos : 1;
    int fracLen = std::max(mag.count - mag.pointPos, 0);
    if (fracLen == 0)
        fracLen = 1;
    const int ihc = std::min(plan.integerHashCount, intLen);
    const int wi = std::max(intLen, ihc + plan.integerZeroCount);
    const int d = std::max(plan.fractionZeroCount, std::min(fracLen, plan.fractionHashCount + plan.fractionZeroCount));
    const int w = wi + d + (d > 0 ? 1 : 0);

    // Percent scales the decimal digits themselves, so 0.285 is 28.5% exactly.
    mag.negative = false;
    mag.shift(2 * plan.percentCount);

    double fraction = 0.0;
    thread_local std::string digits;
    thread_local std::string grouped;
    digits.clear();
    if (plan.useExponent) {
        if (plan.exponentDigits != 2)
            return false;
        decimal::appendScientific(digits, mag, d);
    } else {
        if (plan.useFraction) {
            fraction = plan.improperFraction ? magnitude : std::fabs(number - std::trunc(number));
            double whole = std::floor(magnitude * std::pow(100.0, plan.percentCount));
            if (!std::isfinite(whole))
                return false;
            if (!plan.improperFraction) {
                // A fraction that rounds up to a whole carries into the integer part.
                for (const NumberPiece &p : plan.pieces) {
                    if (p.type == NumberPiece::Type::fraction) {
                        const auto [n, den] = approximateFraction(fraction, p.value);
                        if (den > 0 && n >= den) {
                            whole += 1;
                            fraction = 0;
                        }
                        break;
                    }
                    if (p.type == NumberPiece::Type::denominator) {
                        if (p.value > 0 && fractionNumerator(magnitude, p.value, false) >= p.value) {
                            whole += 1;
                            fraction = 0;
                        }
                        break;
                    }
                }
            }
            mag = DecimalDigits::of(whole);
        }
        decimal::appendFixedPadded(digits, mag, d, w);
    }
    digits.append(size_t(plan.percentCount), '%');
    const std::string *text = &digits;
    if (plan.useThousands) {
        insertThousandsSeparators(digits, grouped);
        text = &grouped;
    }

    out.reserve(out.size() + qsizetype(text->size()) + 8);
    if (negativePrefix)
        out += QLatin1Char('-');
    for (const NumberPiece &p : plan.pieces) {
        switch (p.type) {
        case NumberPiece::Type::text: out += p.text; break;
        case NumberPiece::Type::digits: out += QLatin1String(text->data(), qsizetype(text->size())); break;
        case NumberPiece::Type::fraction: {
            const auto [n, den] = approximateFraction(fraction, p.value);
            appendNumber(out, n);
            out += QLatin1Char('/');
            appendNumber(out, den);
            break;
        }
        case NumberPiece::Type::denominator: {
            appendNumber(out, fraction == 0.0 ? 0 : fractionNumerator(number, p.value, plan.improperFraction));
            out += QLatin1Char('/');
            appendNumber(out, p.value);
            break;
        }
        }
    }
    return applySwitchArgument(plan.switchArgument, out);
}

void appendDateField(QString &out, DateField f, const CivilDateTime &c, const FormatDateSymbols &sym)
{
    // Sunday first, as the symbol tables are.
    const auto weekday = [&c] { return size_t(weekdayFromDays(daysFromCivil(c.year, int(c.month), int(c.day))) % 7); };
    const std::int64_t eraYear = c.year > 0 ? c.year : 1 - c.year;
    switch (f) {
    case DateField::year2: appendNumber(out, eraYear % 100, 2); break;
    case DateField::year4: appendNumber(out, eraYear, 4); break;
    case DateField::month1: appendNumber(out, c.month); break;
    case DateField::month2: appendNumber(out, c.month, 2); break;
    case DateField::monthAbbreviated: out += sym.monthsAbbreviated[size_t(c.month - 1)]; break;
    case DateField::monthWide: out += sym.monthsWide[size_t(c.month - 1)]; break;
    case DateField::monthNarrow: out += sym.monthsNarrow[size_t(c.month - 1)]; break;
    case DateField::day1: appendNumber(out, c.day); break;
    case DateField::day2: appendNumber(out, c.day, 2); break;
    case DateField::weekdayAbbreviated: out += sym.weekdaysAbbreviated[weekday()]; break;
    case DateField::weekdayWide: out += sym.weekdaysWide[weekday()]; break;
    case DateField::hour12: appendNumber(out, c.hour % 12 == 0 ? 12 : c.hour % 12); break;
    case DateField::hour12Padded: appendNumber(out, c.hour % 12 == 0 ? 12 : c.hour % 12, 2); break;
    case DateField::hour24: appendNumber(out, c.hour); break;
    case DateField::hour24Padded: appendNumber(out, c.hour, 2); break;
    case DateField::minute1: appendNumber(out, c.minute); break;
    case DateField::minute2: appendNumber(out, c.minute, 2); break;
    case DateField::second1: appendNumber(out, c.second); break;
    case DateField::second2: appendNumber(out, c.second, 2); break;
    case DateField::amPm: out += c.hour < 12 ? sym.am : sym.pm; break;
    }
}

// Renders the plan for one date-time; with `templateOut`, also writes the date template the plan
// stands for (fields as "{::name}", elapsed times as quoted numbers).
void renderDatePlan(const DatePlan &plan, CivilDateTime c, bool useMilliseconds, QString &out, QString *templateOut)
{
    if (!useMilliseconds && c.microsecond >= 500'000) {
        if (c.second < 59) {
            ++c.second;
        } else {
            const qint64 fraction = c.microsecond;
            c = civilFromWall(wallFromCivil(c) + kMicrosPerSecond);
            c.microsecond = fraction;
        }
    }
    const FormatDateSymbols &sym = plan.symbols ? *plan.symbols : FormatDateSymbols::forLanguageTag(QString());
    const std::int64_t elapsed = plan.needsElapsed ? wallFromCivil(c) - wallFromCivil(excel1900Epoch()) : 0;
    for (const DatePiece &p : plan.pieces) {
        const qsizetype start = out.size();
        switch (p.type) {
        case DatePiece::Type::text:
            out += p.text;
            if (templateOut)
                *templateOut += p.text;
            continue;
        case DatePiece::Type::field:
            appendDateField(out, p.field, c, sym);
            if (templateOut)
                *templateOut += QStringLiteral("{::") + p.text + QLatin1Char('}');
            continue;
        case DatePiece::Type::millis: {
            QString ms;
            appendNumber(ms, c.microsecond / 1000, 3);
            out += ms.left(p.width);
            if (templateOut)
                *templateOut += ms.left(p.width);
            continue;
        }
        case DatePiece::Type::elapsedHours: appendNumber(out, elapsed / 3'600'000'000LL); break;
        case DatePiece::Type::elapsedMinutes: appendNumber(out, elapsed / 60'000'000LL); break;
        case DatePiece::Type::elapsedSeconds: appendNumber(out, elapsed / 1'000'000LL); break;
        }
        if (templateOut) {
            *templateOut += QLatin1Char('\'');
            *templateOut += QStringView(out).mid(start);
            *templateOut += QLatin1Char('\'');
        }
    }
}

bool isGeneralWord(const QString &code)
{
    return code.size() == 7 && code.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0;
}

const QString &mdyyCode()
{
    static const QString code = QStringLiteral("m/d/yy");
    return code;
}

QString serialError(double serial)
{
    return QStringLiteral("%1 is not a date serial that can be shown as a date")
        .arg(QString::fromStdString(decimal::plainNumberText(serial)));
}

QString renderTextSection(const FormatSection &s, const QString &raw)
{
    QString out;
    for (const FormatToken &t : s.tokens) {
        if (t.kind == K::Literal)
            out += t.text;
        else if (t.kind == K::TextPlaceHolder || t.kind == K::ZeroPlaceHolder)
            out += raw;
    }
    return out;
}

} // namespace

std::pair<double, FormatSectionName> selectSection(FormatRenderState &state, const FormatValue &value)
{
    if (state.cellType != CellType::number && state.cellType != CellType::date)
        return {0.0, FormatSectionName::Text};
    auto has = [&](FormatSectionName n) {
        for (const FormatSection &s : state.sections)
            if (s.name == n)
                return true;
        return false;
    };
    if (value.isNumber()) {
        const double x = value.asDouble();
        if (x > 0)
            return {x, FormatSectionName::Positive};
        if (x < 0) {
            if (has(FormatSectionName::Negative))
                return {x, FormatSectionName::Negative};
            state.negativePrefix = true;
            return {x, FormatSectionName::Positive};
        }
        return {x, has(FormatSectionName::Zero) ? FormatSectionName::Zero : FormatSectionName::Positive};
    }
    if (value.kind == FormatValue::Kind::dateTime)
        return {0.0, FormatSectionName::Positive};
    return {0.0, FormatSectionName::Text};
}

void markNumericValue(FormatRenderState &state, const FormatValue &value)
{
    if ((state.cellType == CellType::number || state.cellType == CellType::date)
        && (value.isNumber() || value.kind == FormatValue::Kind::dateTime))
        state.isNumeric = true;
}

FormatResult renderDateTimeSection(FormatRenderState &state)
{
    FormatResult r;
    if (state.sectionIndex < 0 || state.sectionIndex >= state.sections.size()) {
        r.text = state.rawText;
        return r;
    }
    const DatePlan plan = compileDatePlan(state.sections[state.sectionIndex]);
    state.languageId = plan.languageId;
    state.switchArgument = plan.switchArgument;
    if (!state.date) {
        const auto d = serialToDateTime(state.number, state.useMilliseconds);
        if (!d) {
            r.error = serialError(state.number);
            return r;
        }
        state.date = *d;
    }
    QString out;
    QString tmpl;
    renderDatePlan(plan, *state.date, state.useMilliseconds, out, &tmpl);
    state.dateTemplate = tmpl;
    if (!applySwitchArgument(plan.switchArgument, out))
        out = state.rawText;
    state.result = out;
    r.text = out;
    return r;
}

FormatResult formatWithFormatCode(const FormatValue &value, const QString &codeIn, CellType cellType)
{
    FormatResult r;
    const QString *code = &codeIn;
    if (isGeneralWord(codeIn)) {
        switch (value.kind) {
        case FormatValue::Kind::integer: r.text = formatGeneralNumber(double(value.integer)); return r;
        case FormatValue::Kind::real: r.text = formatGeneralNumber(value.real); return r;
        case FormatValue::Kind::boolean:
            r.text = value.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            return r;
        case FormatValue::Kind::dateTime: code = &mdyyCode(); break;
        default: break;
        }
    }
    const CompiledFormatCode *compiled = cachedFormatCode(*code).get();
    const QList<FormatSection> &sections = compiled->sections;

    // Section selection, as selectSection does, without building a full state.
    const bool numericCell = cellType == CellType::number || cellType == CellType::date;
    const bool isNumeric = numericCell && (value.isNumber() || value.kind == FormatValue::Kind::dateTime);
    FormatSectionName name = FormatSectionName::Text;
    double number = 0.0;
    bool negativePrefix = false;
    auto has = [&](FormatSectionName n) {
        for (const FormatSection &s : sections)
            if (s.name == n)
                return true;
        return false;
    };
    if (numericCell) {
        if (value.isNumber()) {
            number = value.asDouble();
            if (number > 0) {
                name = FormatSectionName::Positive;
            } else if (number < 0) {
                if (has(FormatSectionName::Negative)) {
                    name = FormatSectionName::Negative;
                } else {
                    name = FormatSectionName::Positive;
                    negativePrefix = true;
                }
            } else {
                name = has(FormatSectionName::Zero) ? FormatSectionName::Zero : FormatSectionName::Positive;
            }
        } else if (value.kind == FormatValue::Kind::dateTime) {
            name = FormatSectionName::Positive;
        }
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (sections[i].name == name) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        r.text = plainTextOf(value);
        return r;
    }
    if (!isNumeric) {
        r.text = renderTextSection(sections[index], plainTextOf(value));
        return r;
    }
    const CompiledSection &cs = compiled->compiled[size_t(index)];
    const SectionMode mode = name == FormatSectionName::Positive ? cs.positiveMode : cs.otherMode;
    switch (mode) {
    case SectionMode::raw: break;
    case SectionMode::number:
        if (renderNumber(cs.number, number, negativePrefix, r.text))
            return r;
        break;
    case SectionMode::date: {
        if (number < 0)
            break;
        CivilDateTime date;
        if (value.kind == FormatValue::Kind::dateTime) {
            date = value.date;
        } else {
            const auto d = serialToDateTime(number, cs.useMilliseconds);
            if (!d) {
                r.error = serialError(number);
                return r;
            }
            date = *d;
        }
        r.text.reserve(24);
        renderDatePlan(cs.date, date, cs.useMilliseconds, r.text, nullptr);
        if (applySwitchArgument(cs.date.switchArgument, r.text))
            return r;
        break;
    }
    }
    r.text = plainTextOf(value);
    return r;
}

} // namespace qv
