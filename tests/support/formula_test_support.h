#pragma once

// Shared by the formula tests: parse and evaluate an expression against a small row.

#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"
#include "support/print_qstring.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace qv::test {

// The empty value, kept out of line so copies of it do not trip the compiler's flow analysis.
inline const FormulaValue &emptyValue()
{
    static const FormulaValue v;
    return v;
}

struct FormulaFixture {
    QStringList columnIds;
    TableRow row;
    FormulaVariables variables;

    FormulaFixture &column(const QString &id, const FormulaValue &v)
    {
        columnIds.push_back(id);
        row.values.push_back(v);
        return *this;
    }
    FormulaFixture &variable(const QString &id, const FormulaValue &v)
    {
        variables.insert(id, v);
        return *this;
    }

    FormulaContext context() const { return FormulaContext{columnIds, row, variables}; }

    FormulaResult eval(const QString &expression) const { return parseFormula(expression).evaluate(context()); }

    // The value's toText, or "#ERROR(<message>)" as the editor preview shows a failure.
    QString text(const QString &expression) const { return shown(eval(expression)); }

    static QString shown(const FormulaResult &r)
    {
        if (!r.ok())
            return QStringLiteral("#ERROR(") + r.failure().message + QLatin1Char(')');
        return r->toText().value.value_or(QString());
    }
};

} // namespace qv::test
