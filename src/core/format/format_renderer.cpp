// The entry of a render: the section a value goes through, and the phase that renders it.
#include "core/format/format_renderer.h"

#include "core/datetime/serial_date.h"
#include "core/format/format_code_cache.h"
#include "core/format/format_renderer_internal.h"
#include "core/format/general_number_format.h"

#include <cmath>

namespace qv {

using namespace format_detail;

namespace {

using K = FormatTokenKind;

bool isGeneralWord(const QString &code)
{
    // The cheap length test runs first. "GENERAL" matches; a code with a trailing space does not
    // and goes through the parser.
    return code.size() == 7 && code.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0;
}

const QString &mdyyCode()
{
    static const QString code = QStringLiteral("m/d/yy");
    return code;
}

QString renderTextSection(const FormatSection &s, const QString &raw)
{
    // Literals are copied and the value's text goes in at each text or "0" placeholder; other
    // tokens add nothing. With the literals "<" and ">" around an "@", abc becomes <abc>.
    QString out;
    for (const FormatToken &t : s.tokens) {
        if (t.kind == K::Literal)
            out += t.text;
        else if (t.kind == K::TextPlaceHolder || t.kind == K::ZeroPlaceHolder)
            out += raw;
    }
    return out;
}

bool isNumericCell(CellType cellType)
{
    return cellType == CellType::number || cellType == CellType::date;
}

// Whether the value goes to a number or date section rather than to the text section.
bool rendersAsNumber(CellType cellType, const FormatValue &value)
{
    return isNumericCell(cellType) && (value.isNumber() || value.kind == FormatValue::Kind::dateTime);
}

// The defaults describe the text section, which is what a non-numeric cell gets, or a numeric cell
// whose value is neither a number nor a date-time.
struct SectionChoice {
    double number = 0.0;
    FormatSectionName name = FormatSectionName::Text;
    // A negative number shown through the positive section, there being no negative one.
    bool negativePrefix = false;
};

SectionChoice chooseSection(const QList<FormatSection> &sections, CellType cellType, const FormatValue &value)
{
    SectionChoice choice;
    if (!isNumericCell(cellType))
        return choice;
    auto has = [&](FormatSectionName n) {
        for (const FormatSection &s : sections)
            if (s.name == n)
                return true;
        return false;
    };
    if (value.isNumber()) {
        choice.number = value.asDouble();
        if (choice.number > 0) {
            choice.name = FormatSectionName::Positive;
        } else if (choice.number < 0) {
            if (has(FormatSectionName::Negative)) {
                choice.name = FormatSectionName::Negative;
            } else {
                // The number keeps its sign: -5 with no negative section gives Positive, -5 and
                // the prefix flag.
                choice.name = FormatSectionName::Positive;
                choice.negativePrefix = true;
            }
        } else {
            // NaN fails both comparisons above and so is treated like zero here.
            choice.name = has(FormatSectionName::Zero) ? FormatSectionName::Zero : FormatSectionName::Positive;
        }
    } else if (value.kind == FormatValue::Kind::dateTime) {
        // `number` stays 0 for a date-time; the date branch of the render reads the value's own
        // date instead.
        choice.name = FormatSectionName::Positive;
    }
    return choice;
}

} // namespace

std::pair<double, FormatSectionName> selectSection(FormatRenderState &state, const FormatValue &value)
{
    const SectionChoice choice = chooseSection(state.sections, state.cellType, value);
    // The flag is set but never cleared here, so each value needs a fresh state.
    if (choice.negativePrefix)
        state.negativePrefix = true;
    return {choice.number, choice.name};
}

void markNumericValue(FormatRenderState &state, const FormatValue &value)
{
    if (rendersAsNumber(state.cellType, value))
        state.isNumeric = true;
}

FormatResult formatWithFormatCode(const FormatValue &value, const QString &codeIn, CellType cellType)
{
    // Handles the General word first, then chooses a section and renders it by its compiled mode.
    // Inside the last switch a `return` means the text or error is final, while a `break` leads to
    // the plain text at the end.
    FormatResult r;
    const QString *code = &codeIn;
    if (isGeneralWord(codeIn)) {
        switch (value.kind) {
        case FormatValue::Kind::integer: r.text = formatGeneralNumber(double(value.integer)); return r;
        case FormatValue::Kind::real: r.text = formatGeneralNumber(value.real); return r;
        case FormatValue::Kind::boolean:
            r.text = value.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            return r;
        // Only the code is swapped, so a date-time under General takes the same path as any other
        // date from here on.
        case FormatValue::Kind::dateTime: code = &mdyyCode(); break;
        default: break;
        }
    }
    // A borrowed pointer: it holds only while the cache keeps the entry, so no other code may be
    // looked up on this thread until the render is done.
    const CompiledFormatCode *compiled = cachedFormatCode(*code).get();
    const QList<FormatSection> &sections = compiled->sections;

    const SectionChoice choice = chooseSection(sections, cellType, value);
    const FormatSectionName name = choice.name;
    const double number = choice.number;
    qsizetype index = -1;
    // The first section with the chosen name wins; later ones of the same name are not reached.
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
    if (!rendersAsNumber(cellType, value)) {
        r.text = renderTextSection(sections[index], plainTextOf(value));
        return r;
    }
    const CompiledSection &cs = compiled->compiled[size_t(index)];
    // otherMode is never `date`, so the date branch below runs for the positive section only.
    const SectionMode mode = name == FormatSectionName::Positive ? cs.positiveMode : cs.otherMode;
    switch (mode) {
    case SectionMode::raw: break;
    case SectionMode::number:
        if (renderNumber(cs.number, number, choice.negativePrefix, r.text))
            return r;
        // A number the section cannot show (a numerator past 64 bits, say) is shown as General.
        if (value.kind == FormatValue::Kind::real && std::isfinite(value.real)) {
            // Integers and non-finite reals do not take this way out; they end as plain text.
            r.text = formatGeneralNumber(value.real);
            return r;
        }
        break;
    case SectionMode::date: {
        // Reached when a negative number has no negative section: -1 under "yyyy" is shown as
        // plain text.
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
        // If this fails, the date already built in r.text is overwritten by the plain text below.
        if (applySwitchArgument(cs.date.switchArgument, r.text))
            return r;
        break;
    }
    }
    r.text = plainTextOf(value);
    return r;
}

} // namespace qv
