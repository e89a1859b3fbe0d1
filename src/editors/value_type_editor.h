#pragma once

#include "core/model/column_definition.h"
#include "core/model/schema_context.h"
#include "runtime/ui/value_source_panel.h"

#include <QWidget>

namespace qv {

// "Value type: " with one segment per kind the column's type offers, over the value source panel of
// the current kind. A text column with an AI source selects no segment. Choosing a segment resets
// the column's source to that kind through `update`, which runs the change and rebuilds the view
// holding this editor.
QWidget *buildValueTypeEditor(const SchemaContext &schema, ColumnDefinition &column, ValueSourceUpdate update,
                              QWidget *parent);

} // namespace qv
