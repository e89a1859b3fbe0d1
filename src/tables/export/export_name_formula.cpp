/*
 * Turns a stored name formula and one row into a name, reporting a failed parse, evaluation or
 * conversion through the returned text instead of an exception. The overload for column
 * definitions only collects their ids and hands over to the other, which parses the formula anew
 * on each call.
 */
#include "tables/export/export_name_formula.h"

#include "core/formula/parsed_formula.h"

namespace qv {

QString evaluateNameFormula(const QString &formula, const TableRow &row, const QStringList &columnIds,
                            const FormulaVariables &variables)
{
    static const QString failed = QStringLiteral("ERROR");
    if (formula.isEmpty())
        return failed;
    try {
        // A stored formula starts with "="; tokens after the first complete expression are ignored
        // at run time, as everywhere stored formulas are evaluated.
        const ParsedFormula parsed = parseFormula(formula.mid(1));
        const FormulaResult result = parsed.evaluate(FormulaContext{columnIds, row, variables});
        if (!result.ok())
            return failed;
        const Conversion<QString> text = result.value().toText();
        if (!text.ok)
            return failed;
        // The formula worked but gave nothing to name by, hence a marker of its own. isEmpty()
        // comes first so that the value is dereferenced only after it.
        if (text.isEmpty() || text.value->isEmpty())
            return QStringLiteral("#ERROR");
        return *text.value;
    } catch (...) {
        return failed;
    }
}

QString evaluateNameFormula(const QString &formula, const TableRow &row, const std::vector<ColumnDefinition> &columns,
                            const FormulaVariables &variables)
{
    QStringList ids;
    ids.reserve(qsizetype(columns.size()));
    for (const ColumnDefinition &c : columns)
        ids << c.id;
    return evaluateNameFormula(formula, row, ids, variables);
}

} // namespace qv
