/*
 * Turns the args into a FormulaTextField named args.key; no parent is passed, so the caller must
 * place the widget.
 */
#include "app/editor/export_name_field.h"

#include "core/formula/editor/formula_text_field.h"

namespace qv {

QWidget *buildExportNameField(ExportNameFieldArgs args)
{
    auto *field = new FormulaTextField(args.columns, args.variables, args.asDialog, args.text, args.formula, args.label,
                                       args.onChanged);
    field->setObjectName(args.key);
    return field;
}

} // namespace qv
