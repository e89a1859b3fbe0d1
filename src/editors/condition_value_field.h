#pragma once

#include "core/model/column_definition.h"
#include "core/model/operator.h"
#include "core/model/schema_context.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace qv {

// The value input of a filter condition: nothing for no column or a blank test; the variables of
// the column's type with `useVar`; the date value field for a date column; else a text field that
// refuses to stay empty and, for a number column, takes only digits and , - . / : ; < =.
class ConditionValueField : public QWidget {
    Q_OBJECT
public:
    ConditionValueField(std::optional<ColumnDefinition> column, Operator op, bool useVar, const SchemaContext &schema,
                        const QString &value, std::function<void(const QString &)> onChanged,
                        QWidget *parent = nullptr);
};

} // namespace qv
