#pragma once

#include "core/model/column_definition.h"
#include "core/model/export_spec.h"
#include "core/model/schema_context.h"

#include <QList>
#include <QString>

namespace qv {

// Texts of stored formulas and templates for reading, with column and variable ids replaced by
// names; the spacing between tokens is kept as typed.

// Each COLUMN("id") or VAR("id") becomes "[name]", or "#ERR" when no column or variable has the id.
QString formulaToDisplayText(const QString &expression, const QList<ColumnDefinition> &columns,
                             const QList<ColumnDefinition> &variables);
// Each reference becomes "{COLUMN: name}" or "{VAR: name}", with "N/A" for an unknown id.
QString formulaToReadableText(const QString &expression, const SchemaContext &context);
// Column and variable placeholders become "{COLUMN: name}" / "{VAR: name}" ("N/A" when unknown);
// other placeholders are left out.
QString templateToReadableText(const QString &templateText, const SchemaContext &context);
// The line of an output in the outputs list: "report.csv", "report.xlsx: Sheet1", "fx([Price]).json".
QString formulaSummaryText(const ExportSpec &spec, const QList<ColumnDefinition> &columns,
                           const QList<ColumnDefinition> &variables);

} // namespace qv
