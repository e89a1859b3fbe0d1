#pragma once

#include "core/model/column_definition.h"
#include "core/model/schema_context.h"
#include "core/model/value_source.h"

#include <QWidget>

#include <functional>

namespace qv {

// Runs an action on the column and rebuilds the view that holds the panel.
using ValueSourceUpdate = std::function<void(std::function<void()> action)>;

// The input of one kind of value source for `column` (the stage settings page's working copy, so
// nothing is stored before that page's Save): a field for a fixed text, number or date, a summary
// field that opens the formula, HTTP request or AI prompt editor for the others.
QWidget *buildValueSourcePanel(InputType kind, const SchemaContext &schema, ColumnDefinition &column,
                               ValueSourceUpdate update, QWidget *parent = nullptr);

} // namespace qv
