// The entry of a render: the section a value goes through, and the phase that renders it.
#include "core/format/format_renderer.h"

#include "core/datetime/serial_date.h"
#include "core/format/format_code_cache.h"
#include "core/format/format_renderer_internal.h"
#include "core/format/general_number_format.h"

namespace qv {

using namespace format_detail;

namespace {

using K = FormatTokenKind;

bool isGeneralWord(const QString &code)
{
    return code.size() == 7 && code.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0;
}

const QString &mdyyCode()
{
    static const QString code = QStringLiteral("m/d/yy");
    return code;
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
