/*
 * Chooses and builds one input widget in the constructor, from the column, the operator and the
 * variable switch. Edits leave only through `onChanged`, with a variable id or the entered text.
 * The class offers no way to switch the input later, so another column, operator or mode needs a
 * new field.
 */
#include "editors/condition_value_field.h"

#include "core/formula/editor/date_value_field.h"
#include "editors/editor_kit.h"
#include "ui/common/kit/outlined_field.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qv {

namespace {

const QString kEmptyError = QStringLiteral("Empty value is not allowed, please use is blank operator to match empty.");

} // namespace

// The order of the tests matters: a blank test wins over `useVar`, and `useVar` wins over the
// column type, so a date column with `useVar` gets the variable menu and not the date field.
ConditionValueField::ConditionValueField(std::optional<ColumnDefinition> column, Operator op, bool useVar,
                                         const SchemaContext &schema, const QString &value,
                                         std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("condition_value"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!column || op == Operator::isBlank || op == Operator::isNotBlank)
        return;
    if (useVar) {
        QStringList names;
        QStringList ids;
        for (const ColumnDefinition &v : schema.variables) {
            if (v.type == column->type) {
                names << v.name;
                ids << v.id;
            }
        }
        // `names` and `ids` are filled in step, so a menu index maps straight back to an id. A
        // stored value that matches none of the ids gives -1, and `ids.value` returns an empty
        // string for an index outside the list.
        layout->addWidget(labeledMenu(
            QStringLiteral("Variable"), QStringLiteral("condition_variable"), names, int(ids.indexOf(value)),
            [ids, onChanged](int index) {
                if (onChanged)
                    onChanged(ids.value(index));
            },
            this));
        return;
    }
    if (column->type == ColumnType::date) {
        layout->addWidget(new DateValueField(value, onChanged, QStringLiteral("Date value"), this));
        return;
    }
    auto *field = new OutlinedField(QStringLiteral("Value"), this);
    field->setObjectName(QStringLiteral("condition_value_input"));
    field->lineEdit()->setAccessibleName(QStringLiteral("Value"));
    field->setSupportLines(2);
    // The pattern checks single characters, not the form of the number: "1,2" and "<5" pass, "1e5"
    // does not.
    if (column->type == ColumnType::number) {
        // ",-=" is a range: the digits and , - . / : ; < = are accepted.
        field->lineEdit()->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,-=]*")), field->lineEdit()));
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setRefusedPasteMessage(kNumbersOnlyMessage);
    }
    field->setText(value);
    field->setErrorText(value.isEmpty() ? kEmptyError : QString());
    // `textEdited` fires for user edits only, not for text set by code. An empty text shows the
    // error but is still reported, so the receiver has to deal with it.
    connect(field->lineEdit(), &QLineEdit::textEdited, this, [field, onChanged](const QString &text) {
        field->setErrorText(text.isEmpty() ? kEmptyError : QString());
        if (onChanged)
            onChanged(text);
    });
    layout->addWidget(field);
}

} // namespace qv
