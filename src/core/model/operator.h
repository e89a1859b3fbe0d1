#pragma once

#include "core/model/column_type.h"
#include "core/model/enum_names.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The comparison of a filter leaf.
enum class Operator {
    textContains,
    textNotContains,
    textEqual,
    textNotEqual,
    textStartsWith,
    textEndsWith,
    textPatternMatch,
    textPatternNotMatch,
    numEq,
    numNeq,
    numLt,
    numGt,
    numLte,
    numGte,
    dateIs,
    dateIsBefore,
    dateIsAfter,
    dateIsOnOrBefore,
    dateIsOnOrAfter,
    isBlank,
    isNotBlank,
};

template <>
struct EnumNames<Operator> {
    static constexpr std::array<std::string_view, 21> names{"textContains",
                                                            "textNotContains",
                                                            "textEqual",
                                                            "textNotEqual",
                                                            "textStartsWith",
                                                            "textEndsWith",
                                                            "textPatternMatch",
                                                            "textPatternNotMatch",
                                                            "numEq",
                                                            "numNeq",
                                                            "numLt",
                                                            "numGt",
                                                            "numLte",
                                                            "numGte",
                                                            "dateIs",
                                                            "dateIsBefore",
                                                            "dateIsAfter",
                                                            "dateIsOnOrBefore",
                                                            "dateIsOnOrAfter",
                                                            "isBlank",
                                                            "isNotBlank"};
};

// Display and evaluation data of an operator. In `formulaTemplate`, "@column" stands for the tested
// column, "@value" for the compared value and "@wt" for the with-time flag of a date comparison.
struct OperatorInfo {
    QString label;
    QString formulaTemplate;
    std::optional<ColumnType> type; // none: applies to every column type
};

const OperatorInfo &operatorInfo(Operator op);

// The operators whose type is `type` or none, in declaration order.
const QList<Operator> &operatorsByType(ColumnType type);

// Whether `op` may test a column of `type`.
bool operatorFits(Operator op, ColumnType type);

} // namespace qv
