// Formula text: lexing, parsing and one evaluation of the tree against an empty row, twice so that
// call-site state carries over as it does from row to row.

#include "fuzz/fuzz_target.h"

#include "core/formula/formula_context.h"
#include "core/formula/parsed_formula.h"
#include "core/formula/template_lexer.h"

QV_FUZZ_TARGET(formula)
{
    const QString text = QString::fromUtf8(qv::fuzz::bytesOf(data, size));
    const qv::ParsedFormula parsed = qv::parseFormula(text);
    const QStringList columnIds;
    const qv::TableRow row;
    const qv::FormulaVariables variables;
    const qv::FormulaContext context{columnIds, row, variables};
    for (int i = 0; i < 2; ++i) {
        const qv::FormulaResult result = parsed.evaluate(context);
        if (result.ok())
            (void)qv::plainText(*result);
    }
    (void)qv::TemplateLexer::tokenize(text);
    return 0;
}
