// Until the editors' date value field is installed, a date preset is typed as its stored text.
#include "services/ui/share_settings_form.h"
#include "ui/common/kit/outlined_field.h"

#include <QLineEdit>

namespace qv {

QWidget *pendingDateValueField(const QString &value, const QString &label, std::function<void(QString)> onChanged)
{
    auto *field = new OutlinedField(label);
    field->setText(value);
    field->setHelperText(QStringLiteral("The date value field is not available yet: type a date value text."));
    QObject::connect(field->lineEdit(), &QLineEdit::textEdited, field, [onChanged](const QString &t) {
        if (onChanged)
            onChanged(t);
    });
    return field;
}

} // namespace qv
