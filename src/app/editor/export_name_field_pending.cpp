#include "app/editor/export_name_field.h"

#include "ui/common/kit/outlined_field.h"

#include <QLineEdit>

namespace qv {

// Until the formula field comes: a plain text field that keeps the formula flag as it was.
QWidget *buildExportNameField(ExportNameFieldArgs args)
{
    auto *field = new OutlinedField(args.label);
    field->setObjectName(args.key);
    field->lineEdit()->setAccessibleName(args.label);
    field->setText(args.text);
    if (args.formula)
        field->setHelperText(QStringLiteral("Formula"));
    const bool formula = args.formula;
    const auto onChanged = args.onChanged;
    QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field, [onChanged, formula](const QString &text) {
        if (onChanged)
            onChanged(text, formula);
    });
    return field;
}

} // namespace qv
