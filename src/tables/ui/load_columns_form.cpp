/*
 * Builds the form for the load settings and turns the choice behind it into a LoadConfig. Each
 * control writes straight into the shared LoadColumnsChoice through its change signal, so there is
 * no separate step that collects the values. The signal handlers hold the shared pointer, which
 * keeps the choice alive as long as the controls can change it. Calling loadConfig() at any time
 * gives the settings as they stand then.
 */
#include "tables/ui/load_columns_form.h"

#include "ui/common/kit/outlined_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <functional>

namespace qv {

LoadConfig LoadColumnsChoice::loadConfig() const
{
    LoadConfig config;
    config.skipRows = skipRows;
    config.skipColumns = skipColumns;
    config.includeHeader = true;
    // A CSV has no sheets, so it gets nullopt here and not an empty name, which would read as a
    // sheet called "".
    config.sheetName = isXlsx ? std::optional<QString>(sheetName) : std::nullopt;
    config.rowCount = 100;
    return config;
}

namespace {

QLabel *paragraph(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// A digits-only field whose every change stores its number (an empty field counts as 0).
OutlinedField *countField(const QString &label, const QString &key, int initial, std::function<void(int)> store,
                          QWidget *parent)
{
    auto *field = new OutlinedField(label, parent);
    field->setObjectName(key);
    field->lineEdit()->setAccessibleName(label);
    // Nine digits at most, so the number always fits.
    field->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), field));
    field->setRefusedPasteMessage(kDigitsOnlyMessage);
    field->setText(QString::number(initial));
    // Connected after the initial text is set, so filling the field does not call `store`. Typing
    // "007" stores 7, and clearing the field stores 0. The longest entry, 999999999, is below the
    // int limit of 2147483647, so toInt cannot overflow.
    QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field,
                     [store](const QString &text) { store(text.isEmpty() ? 0 : text.toInt()); });
    return field;
}

} // namespace

QWidget *buildLoadColumnsForm(std::shared_ptr<LoadColumnsChoice> choice)
{
    // Created without a parent: the caller must place it in a widget tree or delete it. The labels
    // and fields below belong to the form and go with it.
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("load_columns_form"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(paragraph(QStringLiteral("Quorvellan will analyze the first row of your spreadsheet, utilizing "
                                               "the cell values as column names."),
                                form));
    column->addWidget(paragraph(QStringLiteral(" If your spreadsheet does not begin from top left(A1 cell), please "
                                               "skip any unrelated rows or columns."),
                                form));
    // With a single sheet there is nothing to choose, so the menu is left out and `sheetName`
    // keeps the value the caller put there.
    if (choice->isXlsx && choice->sheetNames.size() > 1) {
        auto *label = new QLabel(QStringLiteral("Select sheet"), form);
        label->setProperty("textStyle", QStringLiteral("label"));
        column->addWidget(label);
        auto *sheets = new QComboBox(form);
        sheets->setObjectName(QStringLiteral("select_sheet"));
        sheets->setAccessibleName(QStringLiteral("Select sheet"));
        sheets->addItems(choice->sheetNames);
        // The menu opens on the sheet already in the choice. A name that is not in the list gives
        // index -1, which leaves the menu without a selection.
        sheets->setCurrentIndex(int(choice->sheetNames.indexOf(choice->sheetName)));
        // Connected last, because addItems and setCurrentIndex also change the current text and
        // would overwrite `sheetName` during set-up.
        QObject::connect(sheets, &QComboBox::currentTextChanged, form,
                         [choice](const QString &name) { choice->sheetName = name; });
        column->addWidget(sheets);
    }
    column->addWidget(countField(
        QStringLiteral("Skip rows"), QStringLiteral("skip_rows"), choice->skipRows,
        [choice](int n) { choice->skipRows = n; }, form));
    column->addWidget(countField(
        QStringLiteral("Skip columns"), QStringLiteral("skip_columns"), choice->skipColumns,
        [choice](int n) { choice->skipColumns = n; }, form));
    column->addStretch(1);
    return form;
}

} // namespace qv
