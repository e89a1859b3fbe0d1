// An ECMAScript pattern (the first line) searched for in a subject (the rest) through REGEXMATCH
// and REGEXEXTRACT, as a formula column calls them: translation, compilation, the search limits.
// Both calls see the same pattern, so they must agree on whether it matches.

#include "fuzz/fuzz_target.h"

#include "core/formula/formula_context.h"
#include "core/formula/parsed_formula.h"

namespace {

const QString kNoMatch = QStringLiteral("#NOMATCH");

} // namespace

QV_FUZZ_TARGET(regex)
{
    const QString text = QString::fromUtf8(qv::fuzz::bytesOf(data, size));
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    qv::FormulaVariables variables;
    variables.insert(QStringLiteral("p"), qv::FormulaValue::text(cut < 0 ? text : text.left(cut)));
    variables.insert(QStringLiteral("s"), qv::FormulaValue::text(cut < 0 ? QString() : text.mid(cut + 1)));
    const QStringList columnIds;
    const qv::TableRow row;
    const qv::FormulaContext context{columnIds, row, variables};

    static const qv::ParsedFormula match = qv::parseFormula(QStringLiteral(R"(REGEXMATCH(VAR("s"), VAR("p")))"));
    static const qv::ParsedFormula extract = qv::parseFormula(QStringLiteral(R"(REGEXEXTRACT(VAR("s"), VAR("p")))"));
    const qv::FormulaResult matched = match.evaluate(context);
    const qv::FormulaResult extracted = extract.evaluate(context);
    qv::fuzz::check(matched.ok() == extracted.ok(), "REGEXMATCH and REGEXEXTRACT disagree on failing");
    if (matched.ok() && extracted.ok()) {
        qv::fuzz::check(matched->isBoolean() && extracted->isText(), "a pattern call gave the wrong kind");
        const bool found = matched->asBoolean();
        const QString &piece = extracted->asText();
        qv::fuzz::check(found || piece == kNoMatch, "REGEXEXTRACT found what REGEXMATCH did not");
        qv::fuzz::check(!found || variables.value(QStringLiteral("s")).asText().contains(piece),
                        "REGEXEXTRACT gave text that is not in the subject");
    }
    return 0;
}
