/*
 * Parses the stored text once and hands the result, with the caller's callback, to a
 * RelativeDateEditor that fills the widget; no state is kept here.
 */
#include "core/formula/editor/date_value_field.h"

#include "core/formula/editor/relative_date_editor.h"

#include <QVBoxLayout>

namespace qv {

DateValueField::DateValueField(const QString &storedText, std::function<void(const QString &)> onChanged,
                               const QString &label, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("date_value_field"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new RelativeDateEditor(readDateValueText(storedText), std::move(onChanged), label, this));
}

} // namespace qv
