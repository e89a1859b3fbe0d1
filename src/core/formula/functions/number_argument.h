#pragma once

#include "core/formula/functions/function_support.h"

#include <optional>

namespace qv {

// Evaluates argument `index` and converts it by toNumber: a value that does not convert fails with
// the formula error "invalid"; the empty value gives no number.
inline Result<std::optional<double>> optionalNumberArg(const FormulaArgs &args, size_t index, const FormulaContext &ctx)
{
    QV_TRY(FormulaValue v, evalArg(args, index, ctx));
    const Conversion<double> n = v.toNumber();
    if (!n.ok)
        return formulaError(QStringLiteral("invalid"));
    return n.value;
}

// As optionalNumberArg, but the empty value fails (type mismatch).
inline Result<double> requiredNumber(const std::optional<double> &n, const char *what)
{
    if (!n)
        return typeMismatch(QStringLiteral("%1 is empty, a number is needed").arg(QLatin1String(what)));
    return *n;
}

} // namespace qv
