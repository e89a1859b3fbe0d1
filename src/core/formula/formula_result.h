#pragma once

#include "core/table/formula_value.h"

#include <QString>

#include <utility>
#include <variant>

namespace qv {

// Why an evaluation failed. A formula error carries one of the language's own messages ("invalid",
// "error", "invalid param", "not enough params", "unknown operator"); a general failure describes a
// type mismatch, a position out of range, a limit and the like. Both end the evaluation of the whole
// formula; a run writes "#ERROR" into the cell and the editor preview shows "#ERROR(" + message + ")".
struct FormulaFailure {
    enum class Kind : std::uint8_t { formulaError, general };
    Kind kind = Kind::general;
    QString message;

    bool isFormulaError() const { return kind == Kind::formulaError; }
};

inline FormulaFailure formulaError(const QString &message)
{
    return {FormulaFailure::Kind::formulaError, message};
}
inline FormulaFailure generalFailure(const QString &description)
{
    return {FormulaFailure::Kind::general, description};
}

// A value or the failure that prevented it. Per-row evaluation returns these instead of throwing.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) { }
    Result(FormulaFailure failure) : m_data(std::in_place_index<1>, std::move(failure)) { }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_data); }
    const T &value() const & { return std::get<0>(m_data); }
    T &&value() && { return std::get<0>(std::move(m_data)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const FormulaFailure &failure() const { return std::get<1>(m_data); }

private:
    std::variant<T, FormulaFailure> m_data;
};

using FormulaResult = Result<FormulaValue>;

} // namespace qv

#define QV_TRY_CAT2(a, b) a##b
#define QV_TRY_CAT(a, b) QV_TRY_CAT2(a, b)
// QV_TRY(FormulaValue v, expr); evaluates expr (a Result) and returns its failure from the enclosing
// function, else declares v holding the value.
#define QV_TRY(decl, expr)                                                                                             \
    auto QV_TRY_CAT(qv_try_, __LINE__) = (expr);                                                                       \
    if (!QV_TRY_CAT(qv_try_, __LINE__).ok())                                                                           \
        return QV_TRY_CAT(qv_try_, __LINE__).failure();                                                                \
    decl = std::move(QV_TRY_CAT(qv_try_, __LINE__)).value()
