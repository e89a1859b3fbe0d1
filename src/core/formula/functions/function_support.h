#pragma once

// Helpers shared by the bodies of the built-in functions.

#include "core/formula/formula_function.h"
#include "core/formula/formula_registry.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace qv {

// Texts longer than this many UTF-16 code units fail instead of exhausting memory.
constexpr qsizetype kMaxTextLength = 10'000'000;

inline FormulaFailure typeMismatch(const QString &what)
{
    return generalFailure(QStringLiteral("type mismatch: ") + what);
}
inline FormulaFailure rangeFailure(const QString &what)
{
    return generalFailure(QStringLiteral("out of range: ") + what);
}
inline FormulaFailure textTooLong()
{
    return generalFailure(QStringLiteral("text longer than 10000000 characters"));
}

// Evaluates argument `index`; a call that has fewer arguments fails (the parser reports the count,
// but a stored formula still runs).
inline FormulaResult evalArg(const FormulaArgs &args, size_t index, const FormulaContext &ctx)
{
    if (index >= args.size())
        return generalFailure(QStringLiteral("missing argument %1").arg(index + 1));
    return args[index]->evaluate(ctx);
}

// Every argument evaluated in order; a list contributes its items (one level), any other value itself.
inline Result<FormulaList> collectArguments(const FormulaArgs &args, const FormulaContext &ctx)
{
    FormulaList out;
    out.reserve(args.size());
    for (const FormulaNodePtr &arg : args) {
        QV_TRY(FormulaValue v, arg->evaluate(ctx));
        if (v.isList()) {
            for (const FormulaValue &item : v.asList())
                out.push_back(item);
        } else {
            out.push_back(std::move(v));
        }
    }
    return out;
}

// A number truncated toward zero into a 64-bit integer; not finite or out of range fails.
inline Result<std::int64_t> truncateToInteger(double v)
{
    if (!std::isfinite(v))
        return generalFailure(QStringLiteral("cannot convert %1 to an integer").arg(plainNumberText(v)));
    const double t = std::trunc(v);
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return generalFailure(QStringLiteral("cannot convert %1 to an integer").arg(plainNumberText(v)));
    return std::int64_t(t);
}

// A count or position truncated toward zero that must fit a 32-bit integer.
inline Result<int> truncateToCount(double v)
{
    QV_TRY(std::int64_t i, truncateToInteger(v));
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        return rangeFailure(QStringLiteral("%1 does not fit a 32-bit integer").arg(i));
    return int(i);
}

// Argument counts of a registration.
struct Arity {
    std::optional<int> minArgs;
    std::optional<int> maxArgs;
};
inline Arity exactly(int n)
{
    return {n, n};
}
inline Arity atLeast(int n)
{
    return {n, std::nullopt};
}
inline Arity between(int lo, int hi)
{
    return {lo, hi};
}

// Sets the fields of `f` and registers it under `name`.
inline void addFunctionObject(FormulaRegistry &registry, std::shared_ptr<FormulaFunction> f, const QString &name,
                              bool hidden, Arity arity, const QString &help = {}, const QString &example = {},
                              const QString &exampleResult = {})
{
    f->minArgs = arity.minArgs;
    f->maxArgs = arity.maxArgs;
    f->help = help;
    f->example = example;
    f->exampleResult = exampleResult;
    registry.registerFunction(std::move(f), name, hidden);
}

// Makes one F, sets its fields and registers it under `name`.
template <typename F>
void addFunction(FormulaRegistry &registry, const QString &name, bool hidden, Arity arity, const QString &help = {},
                 const QString &example = {}, const QString &exampleResult = {})
{
    addFunctionObject(registry, std::make_shared<F>(), name, hidden, arity, help, example, exampleResult);
}

} // namespace qv

// Declares the class of one built-in function; its `value` is defined in the same file.
#define QV_FORMULA_FUNCTION(ClassName)                                                                                 \
    class ClassName final : public ::qv::FormulaFunction {                                                             \
    public:                                                                                                            \
        ::qv::FormulaResult value(const ::qv::FormulaArgs &args, const ::qv::FormulaContext &ctx,                      \
                                  ::qv::FormulaStateMap &stateMap) const override;                                     \
    }
