/*
 * Lets the user fill in the variables of a pipeline before a run and decides when the values are
 * good enough to go on. The constructor first tidies the record and collects the entries to show,
 * then builds one input for each, and last creates the scaffold around them. An edit goes from the
 * input to the record, or to the share settings in a shared run, and then makes the scaffold
 * rebuild. The check behind "Next" reads that same storage, so a value has to be stored before the
 * rebuild. The page and its callers share the pipeline and the record through pointers.
 */
#include "runtime/ui/variable_input_page.h"

#include "core/formula/editor/date_value_field.h"
#include "core/model/json.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qv {

namespace {

// Appended to a variable's id to form the key of a second entry, which tells whether the date has
// a time: "v1" holds the date and "v1->wt" holds "TRUE" or "FALSE".
const QString kWithTimeSuffix = QStringLiteral("->wt");

// The result points into the pipeline's own list, so it holds only until that list changes. It is
// null for an unknown id.
const ColumnDefinition *variableWithId(const Pipeline &pipeline, const QString &id)
{
    for (const ColumnDefinition &variable : pipeline.input.variables)
        if (variable.id == id)
            return &variable;
    return nullptr;
}

// A missing key, a JSON null and settings that are not an object all count as no preset. Strings
// are returned without their quotes; other values as their JSON text, so the number 12 becomes
// "12" and true becomes "true".
std::optional<QString> presetValue(const ShareSettings &settings, const QString &id)
{
    const Json &map = settings.variables;
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(toJsonText(id));
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return fromJsonText(*it);
    return QString::fromStdString(it->dump());
}

// A DATE(...) with at least four arguments carries an hour.
bool carriesTime(const QString &value)
{
    // "DATE(y,m,d,h)" splits into four parts and gives true; "DATE(y,m,d)" gives three and false.
    return value.startsWith(QLatin1String("DATE(")) && value.split(u',').size() >= 4;
}

} // namespace

bool isDecimalNumber(const QString &text)
{
    // Accepts "5.", ".5", "-2" and "1e3"; refuses an empty text, a lone "." and "1,5". It is
    // static so that the pattern is built once, as this runs again for each check of the values.
    static const QRegularExpression number(QStringLiteral(R"(^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$)"));
    return number.match(text).hasMatch();
}

std::optional<QString> variableRunValue(const RuntimeRecord &record, const QString &variableId)
{
    // A shared run does not fall back to the record, so a value found there cannot stand in for a
    // missing preset.
    if (record.shareSettings)
        return presetValue(*record.shareSettings, variableId);
    // A null string means no value, while an empty one is returned as a value; variablesComplete()
    // then judges it by type.
    if (const QString *value = record.variables.find(variableId); value && !value->isNull())
        return *value;
    return std::nullopt;
}

// Stops at the first variable that is not ready. A pipeline without variables is complete.
bool variablesComplete(const Pipeline &pipeline, const RuntimeRecord &record)
{
    for (const ColumnDefinition &variable : pipeline.input.variables) {
        const std::optional<QString> value = variableRunValue(record, variable.id);
        if (!value)
            return false;
        switch (variable.type) {
        case ColumnType::text:
        case ColumnType::date: // an empty date is not given either
            if (value->isEmpty())
                return false;
            break;
        case ColumnType::number:
            if (!isDecimalNumber(*value))
                return false;
            break;
        }
    }
    return true;
}

// start() has to run before buildBody(), which reads the entries it collects. The pipeline and
// record pointers in `values` must not be null.
VariableInputPage::VariableInputPage(SharedRunValues values, NextAction onNext, QWidget *parent)
    : QWidget(parent), m_values(std::move(values)), m_onNext(std::move(onNext))
{
    setObjectName(QStringLiteral("VariableInputPage"));
    setProperty("qvOwnDialogFrame", m_values.asDialog);
    start();

    QPointer<VariableInputPage> self(this);
    TabbedPageScaffold::Fields f;
    f.asDialog = m_values.asDialog;
    f.dialogWidth = 450;
    f.dialogMaxHeight = 800;
    f.saveText = QStringLiteral("Next");
    f.scrollable = true;
    f.closeAfterSave = m_values.record->prepareOnly;
    // The scaffold keeps this callback, so it goes through a guarded pointer and answers false
    // once the page is gone.
    f.canSave = [self] { return self && variablesComplete(*self->m_values.pipeline, *self->m_values.record); };
    f.onSave = m_onNext;
    f.body = buildBody();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new TabbedPageScaffold(f, this);
    layout->addWidget(m_scaffold);
}

void VariableInputPage::start()
{
    if (m_values.session && m_values.session->analytics)
        m_values.session->analytics->logAnalyticsEvent(QStringLiteral("OpenVariableInput"));
    const Pipeline &pipeline = *m_values.pipeline;
    RuntimeRecord &record = *m_values.record;
    // Values of variables deleted since the record was stored, with their "->wt" entries.
    record.variables.removeIf([&pipeline](const auto &entry) {
        // The part before "->" is the variable's id: "v1->wt" gives "v1", and a key without an
        // arrow gives itself. A flag is therefore dropped together with its variable.
        return variableWithId(pipeline, entry.first.section(QStringLiteral("->"), 0, 0)) == nullptr;
    });
    for (const ColumnDefinition &variable : pipeline.input.variables) {
        const QString *value = record.variables.find(variable.id);
        // The stored text is empty but not null, so from here on the variable has an entry that
        // variableRunValue() returns.
        if (!value || value->isNull())
            record.variables.set(variable.id, QStringLiteral(""));
    }
    // In a shared run only the variables whose key is absent from the share settings get an input.
    // Otherwise all record entries are copied, flags included, and buildBody() leaves the flags
    // out.
    if (record.shareSettings) {
        for (const ColumnDefinition &variable : pipeline.input.variables)
            if (!record.shareSettings->variables.contains(toJsonText(variable.id)))
                m_valueMap.append({variable.id, QString()});
    } else {
        for (const auto &[key, value] : record.variables)
            m_valueMap.append({key, value});
    }
}

QWidget *VariableInputPage::buildBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("variableInputs"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(16);
    auto *heading = new QLabel(QStringLiteral("Input variables"), body);
    heading->setObjectName(QStringLiteral("variablesHeading"));
    heading->setProperty("textStyle", QStringLiteral("title"));
    column->addWidget(heading);
    // The layout adds its own spacing of 16 to this spacer of 24, which puts 40 between the
    // heading and the first input.
    column->addSpacing(40 - column->spacing());
    for (const auto &[key, value] : m_valueMap) {
        if (key.contains(QLatin1String("->")))
            continue;
        const ColumnDefinition *variable = variableWithId(*m_values.pipeline, key);
        if (!variable)
            continue;
        m_shownKeys.append(key);
        column->addWidget(buildInput(key, *variable, value));
    }
    column->addStretch(1);
    return body;
}

// The date test comes first, so a date variable gets the date field even if it has options. The
// widget is returned without a parent, and buildBody()'s layout gives it one.
QWidget *VariableInputPage::buildInput(const QString &key, const ColumnDefinition &variable, const QString &value)
{
    const QString label = QStringLiteral("variable: ") + variable.name;
    const QString name = QStringLiteral("variable_") + key;
    QPointer<VariableInputPage> self(this);
    if (variable.type == ColumnType::date) {
        auto *field = new DateValueField(
            value,
            [self, key](const QString &text) {
                if (self)
                    self->writeDate(key, text);
            },
            label);
        field->setObjectName(name);
        field->setAccessibleName(label);
        return field;
    }
    if (variable.options) {
        auto *holder = new QWidget;
        holder->setObjectName(name);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *caption = new QLabel(label, holder);
        caption->setTextFormat(Qt::PlainText);
        column->addWidget(caption);
        auto *box = new QComboBox(holder);
        box->setAccessibleName(label);
        box->addItems(*variable.options);
        // Filling the box selects its first item. A value that is not among the options gives -1,
        // which clears that selection, so the user has to choose. The signal is connected only
        // afterwards, so none of this is written back as an edit.
        box->setCurrentIndex(int(variable.options->indexOf(value)));
        if (box->currentIndex() < 0)
            box->setPlaceholderText(QStringLiteral("Choose a value"));
        connect(box, &QComboBox::currentTextChanged, this, [self, key](const QString &text) {
            if (self)
                self->write(key, text);
        });
        column->addWidget(box);
        return holder;
    }
    auto *field = new OutlinedField(label);
    field->setObjectName(name);
    field->setAccessibleName(label);
    field->lineEdit()->setAccessibleName(label);
    field->setText(value);
    if (variable.type == ColumnType::number) {
        // Typed characters other than these are dropped; the parse decides whether Next is enabled.
        static const QRegularExpression allowed(QStringLiteral("[0-9.,\\-]*"));
        // setValidator() does not take ownership, hence the line edit as parent. The pattern
        // checks characters, not the number: "1,5" can be typed, but isDecimalNumber() refuses it
        // and "Next" stays disabled.
        field->lineEdit()->setValidator(new QRegularExpressionValidator(allowed, field->lineEdit()));
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setRefusedPasteMessage(kNumbersOnlyMessage);
    }
    // Connected after setText(), so showing the stored value does not count as a change.
    connect(field->lineEdit(), &QLineEdit::textChanged, this, [self, key](const QString &text) {
        if (self)
            self->write(key, text);
    });
    return field;
}

// Stores the value, updates the page's copy and then rebuilds the scaffold. The order matters
// because the scaffold's canSave reads the stored value.
void VariableInputPage::write(const QString &key, const QString &value)
{
    RuntimeRecord &record = *m_values.record;
    if (record.shareSettings)
        record.shareSettings->variables[toJsonText(key)] = toJsonText(value);
    else
        record.variables.set(key, value);
    for (auto &entry : m_valueMap)
        if (entry.first == key)
            entry.second = value;
    // The scaffold is created after the inputs, so it may still be null here.
    if (m_scaffold)
        m_scaffold->rebuild();
}

// Stores the date itself without a rebuild and leaves the flag to write(), so the scaffold is
// rebuilt once, when both entries agree.
void VariableInputPage::writeDate(const QString &key, const QString &value)
{
    RuntimeRecord &record = *m_values.record;
    if (record.shareSettings)
        record.shareSettings->variables[toJsonText(key)] = toJsonText(value);
    else
        record.variables.set(key, value);
    const QString flag = carriesTime(value) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    write(key + kWithTimeSuffix, flag);
}

} // namespace qv
