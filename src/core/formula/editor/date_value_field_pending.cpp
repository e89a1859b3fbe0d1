// Until the relative date editor is installed, a date value is typed as its stored text.
#include "core/formula/editor/date_value_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv {

DateValueField::DateValueField(const QString &storedText, std::function<void(const QString &)> onChanged,
                               const QString &label, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QLineEdit(storedText, this);
    edit->setPlaceholderText(label);
    layout->addWidget(edit);
    layout->addWidget(new QLabel(QStringLiteral("The date value field is not available yet."), this));
    connect(edit, &QLineEdit::textEdited, this, [onChanged](const QString &text) {
        if (onChanged)
            onChanged(text);
    });
}

} // namespace qv
