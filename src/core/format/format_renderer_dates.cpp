// Dates: a compiled date section applied to civil fields, in the names of the section's language,
// and serial numbers read as date-times.
#include "core/datetime/serial_date.h"
#include "core/format/decimal_digits.h"
#include "core/format/format_renderer.h"
#include "core/format/format_renderer_internal.h"

namespace qv {

using namespace format_detail;

namespace {

// Appends one field of `c` to `out`. The name tables are indexed from zero while months count from
// one, so month 1 reads entry 0, and `c.month` must lie in 1 to 12: a month of 0 would turn into a
// huge index.
void appendDateField(QString &out, DateField f, const CivilDateTime &c, const FormatDateSymbols &sym)
{
    // Sunday first, as the symbol tables are.
    const auto weekday = [&c] { return size_t(weekdayFromDays(daysFromCivil(c.year, int(c.month), int(c.day))) % 7); };
    // There is no year zero in the shown text: year 0 gives 1 - 0 = 1 and year -1 gives 2, so
    // neither a zero nor a minus sign reaches the padded output.
    const std::int64_t eraYear = c.year > 0 ? c.year : 1 - c.year;
    switch (f) {
    case DateField::year2: appendPaddedNumber(out, eraYear % 100, 2); break;
    case DateField::year4: appendPaddedNumber(out, eraYear, 4); break;
    case DateField::month1: appendPaddedNumber(out, c.month); break;
    case DateField::month2: appendPaddedNumber(out, c.month, 2); break;
    case DateField::monthAbbreviated: out += sym.monthsAbbreviated[size_t(c.month - 1)]; break;
    case DateField::monthWide: out += sym.monthsWide[size_t(c.month - 1)]; break;
    case DateField::monthNarrow: out += sym.monthsNarrow[size_t(c.month - 1)]; break;
    case DateField::day1: appendPaddedNumber(out, c.day); break;
    case DateField::day2: appendPaddedNumber(out, c.day, 2); break;
    case DateField::weekdayAbbreviated: out += sym.weekdaysAbbreviated[weekday()]; break;
    case DateField::weekdayWide: out += sym.weekdaysWide[weekday()]; break;
    // Hours 0 and 12 both leave remainder 0 and show as 12, while 13 shows as 1.
    case DateField::hour12: appendPaddedNumber(out, c.hour % 12 == 0 ? 12 : c.hour % 12); break;
    case DateField::hour12Padded: appendPaddedNumber(out, c.hour % 12 == 0 ? 12 : c.hour % 12, 2); break;
    case DateField::hour24: appendPaddedNumber(out, c.hour); break;
    case DateField::hour24Padded: appendPaddedNumber(out, c.hour, 2); break;
    case DateField::minute1: appendPaddedNumber(out, c.minute); break;
    case DateField::minute2: appendPaddedNumber(out, c.minute, 2); break;
    case DateField::second1: appendPaddedNumber(out, c.second); break;
    case DateField::second2: appendPaddedNumber(out, c.second, 2); break;
    case DateField::amPm: out += c.hour < 12 ? sym.am : sym.pm; break;
    }
}

} // namespace

namespace format_detail {

// `c` is taken by value, so the rounding below never reaches the caller's date.
void renderDatePlan(const DatePlan &plan, CivilDateTime c, bool useMilliseconds, QString &out, QString *templateOut)
{
    // Without milliseconds the time rounds to the nearest second, half up: 09:05:59.600 shows as
    // 09:06:00.
    if (!useMilliseconds && c.microsecond >= 500'000) {
        if (c.second < 59) {
            ++c.second;
        } else {
            const qint64 fraction = c.microsecond;
            // From second 59 the carry can run through minute, hour, day, month and year, so it
            // goes through wall time instead of the fields.
            c = civilFromWall(wallFromCivil(c) + kMicrosPerSecond);
            c.microsecond = fraction;
        }
    }
    const FormatDateSymbols &sym = plan.symbols ? *plan.symbols : FormatDateSymbols::forLanguageTag(QString());
    // Microseconds since the 1900 epoch, taken after the rounding above so that elapsed times
    // agree with the clock fields.
    const std::int64_t elapsed = plan.needsElapsed ? wallFromCivil(c) - wallFromCivil(excel1900Epoch()) : 0;
    for (const DatePiece &p : plan.pieces) {
        // Marks where this piece begins in `out`, so the template can copy just the digits that an
        // elapsed piece adds.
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
            // Pieces that have already written their template part use `continue`; only the
            // elapsed ones `break` to the quoting below.
            continue;
        case DatePiece::Type::millis: {
            QString ms;
            appendPaddedNumber(ms, c.microsecond / 1000, 3);
            // Cuts rather than rounds: 45,000 microseconds become "045", and a width of 2 keeps
            // "04".
            out += ms.left(p.width);
            if (templateOut)
                *templateOut += ms.left(p.width);
            continue;
        }
        // The total is not wrapped at a day: one day and one hour after the epoch gives 25.
        case DatePiece::Type::elapsedHours: appendPaddedNumber(out, elapsed / 3'600'000'000LL); break;
        case DatePiece::Type::elapsedMinutes: appendPaddedNumber(out, elapsed / 60'000'000LL); break;
        case DatePiece::Type::elapsedSeconds: appendPaddedNumber(out, elapsed / 1'000'000LL); break;
        }
        if (templateOut) {
            *templateOut += QLatin1Char('\'');
            *templateOut += QStringView(out).mid(start);
            *templateOut += QLatin1Char('\'');
        }
    }
}

QString serialError(double serial)
{
    return QStringLiteral("%1 is not a date serial that can be shown as a date")
        .arg(QString::fromStdString(decimal::plainNumberText(serial)));
}

} // namespace format_detail

FormatResult renderDateTimeSection(FormatRenderState &state)
{
    FormatResult r;
    // An index outside the sections is no error: the raw text is returned and `state` stays
    // unchanged.
    if (state.sectionIndex < 0 || state.sectionIndex >= state.sections.size()) {
        r.text = state.rawText;
        return r;
    }
    const DatePlan plan = compileDatePlan(state.sections[state.sectionIndex]);
    state.languageId = plan.languageId;
    state.switchArgument = plan.switchArgument;
    // A date already in `state` wins over the number; otherwise the converted serial is stored
    // there for later use.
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
    // Stored before the switch argument runs, so the template keeps the digits as first rendered.
    state.dateTemplate = tmpl;
    if (!applySwitchArgument(plan.switchArgument, out))
        out = state.rawText;
    state.result = out;
    r.text = out;
    return r;
}

} // namespace qv
