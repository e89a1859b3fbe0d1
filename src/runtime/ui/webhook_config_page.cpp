/*
 * Edits the settings of a web request on one tab and tries them out on another. The page owns a
 * working copy of the configuration, the test values and the body document, and the editor and the
 * test panel work on these same objects. Changes to fields go straight into the copy; where they
 * alter which widgets are shown, the editor rebuilds its content from the copy. The body is the
 * exception: it lives in its document and is turned into text when the page saves or the test
 * panel asks for it. Saving puts that text into the copy and passes the copy to the caller's
 * callback.
 */
#include "runtime/ui/webhook_config_page.h"

#include "core/formula/editor/column_aware_input.h"
#include "core/formula/editor/formula_text_field.h"
#include "platform/channel/detached_task.h"
#include "runtime/ui/value_source_panel_parts.h"
#include "runtime/ui/webhook_test_panel.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/material_icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// This order is the order in the drop-down. The choice is stored through the item's data, so
// entries can be moved without changing what an index means.
constexpr WebhookMethod kMethods[] = {WebhookMethod::get, WebhookMethod::post, WebhookMethod::put, WebhookMethod::patch,
                                      WebhookMethod::delete_};
constexpr WebhookValueType kValueTypes[] = {WebhookValueType::statusCode, WebhookValueType::content,
                                            WebhookValueType::statusAndContent, WebhookValueType::jsonPath};
// The mask has one fixed length, so it does not show how long the hidden value is.
const QString kMask = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

QString methodLabel(WebhookMethod method)
{
    return enumName(method).toUpper();
}

QString valueTypeLabel(WebhookValueType type)
{
    return enumName(type);
}

QScrollArea *paddedScroll(QWidget *content)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(content);
    // As high as the editor, so that the dialog grows to the window before it scrolls.
    return new FitScrollArea(holder);
}

// Returns the drop-down empty. The caller adds the items, selects one and then connects it.
QComboBox *labelledCombo(const QString &label, QVBoxLayout *column, QWidget *parent)
{
    column->addWidget(styledLabel(label, "label", parent));
    column->addSpacing(4);
    auto *combo = new QComboBox(parent);
    combo->setAccessibleName(label);
    column->addWidget(combo);
    return combo;
}

// The height limit is the caller's, because the dialog for a new header has two fields and the one
// for an existing header has one.
AppDialogOptions headerDialogOptions(int maxHeight)
{
    AppDialogOptions options;
    options.width = 450;
    options.maxHeight = maxHeight;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    return options;
}

} // namespace

// "X-Id" passes; "X Id", "X:Id" and an empty name do not. A colon ends the name in a header line,
// and a line break would start another one.
bool isValidHeaderKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    return std::none_of(key.begin(), key.end(), [](QChar ch) {
        return ch.isSpace() || ch == u':' || ch.category() == QChar::Other_Control || ch.unicode() < 0x20
            || ch.unicode() == 0x7F;
    });
}

// Decides by the name alone, whatever its case, and affects only the display. The last three tests
// match anywhere in the name, so "X-Api-Key" is masked, and so is a name that merely contains
// "key".
bool isMaskedHeader(const QString &key)
{
    const QString lower = key.toLower();
    return lower == u"authorization" || lower == u"proxy-authorization" || lower == u"cookie" || lower.contains(u"key")
        || lower.contains(u"token") || lower.contains(u"secret");
}

// An empty value is not masked, so the row still shows that nothing has been entered.
QString headerRowText(const QString &key, const QString &value)
{
    return key + QStringLiteral(": ") + (isMaskedHeader(key) && !value.isEmpty() ? kMask : value);
}

// Edits are made directly in the caller's `config` and `bodyDocument`, so both must outlive the
// editor. The test values are shared, which lets an open header dialog keep them alive.
WebhookEditor::WebhookEditor(WebhookConfig &config, const SchemaContext &schema, TemplateDocument &bodyDocument,
                             std::shared_ptr<FormulaVariables> testValues, QWidget *parent)
    : QWidget(parent), m_config(config), m_schema(schema), m_body(bodyDocument), m_testValues(std::move(testValues))
{
    setObjectName(QStringLiteral("webhook_editor"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    build();
}

// For handlers of widgets inside the content: the rebuild waits for the event loop, so the widget
// that sent the signal is not replaced while its handler is still running. Qt drops the call if
// the editor is destroyed first.
void WebhookEditor::rebuildLater()
{
    QMetaObject::invokeMethod(this, &WebhookEditor::rebuild, Qt::QueuedConnection);
}

void WebhookEditor::rebuild()
{
    build();
}

// Replaces the whole content with widgets made from the current configuration. Anything that has
// to survive a rebuild must therefore be in the configuration or the body document, not in a
// widget.
void WebhookEditor::build()
{
    // Deletion is deferred, so the old content stays in the layout for a moment; hidden, it takes
    // no room beside the new one. On the first call there is none.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_column->addWidget(m_content);
    QWidget *w = m_content;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(0);

    QComboBox *method = labelledCombo(QStringLiteral("Request Method"), column, w);
    method->setObjectName(QStringLiteral("request_method"));
    for (WebhookMethod m : kMethods)
        method->addItem(methodLabel(m), int(m));
    method->setCurrentIndex(method->findData(int(m_config.method)));
    // activated() reports choices by the user only, so selecting the stored method above does not
    // trigger it. A rebuild is needed because the body section depends on the method.
    connect(method, &QComboBox::activated, this, [this, method](int index) {
        const auto chosen = WebhookMethod(method->itemData(index).toInt());
        m_config.method = chosen;
        // The body editor keeps its text; the page's Save writes it back.
        m_config.body.clear();
        rebuildLater();
    });
    column->addSpacing(15);

    // A leading "=" marks the text as a formula, and the field is told so at the start. The "=" is
    // part of the stored text, so no separate flag is saved.
    auto *url = new FormulaTextField(
        m_schema.columns, m_schema.variables, m_schema.wideLayout, m_config.url, m_config.url.startsWith(u'='),
        QStringLiteral("Request URL"), [this](const QString &text, bool) { m_config.url = text; }, m_testValues.get(),
        w);
    url->setObjectName(QStringLiteral("request_url"));
    column->addWidget(url);
    column->addWidget(
        styledLabel(QStringLiteral("Using a website URL here might be blocked by your browser due to CORS "
                                   "restrictions. For website data, consider using the Quorvellan app, "
                                   "which avoids these limitations."),
                    "caption", w));
    column->addSpacing(15);

    QComboBox *valueType = labelledCombo(QStringLiteral("Cell Value"), column, w);
    valueType->setObjectName(QStringLiteral("cell_value"));
    for (WebhookValueType t : kValueTypes)
        valueType->addItem(valueTypeLabel(t), int(t));
    valueType->setCurrentIndex(valueType->findData(int(m_config.valueType)));
    connect(valueType, &QComboBox::activated, this, [this, valueType](int index) {
        if (index < 0)
            return;
        m_config.valueType = WebhookValueType(valueType->itemData(index).toInt());
        // The path field below exists for one of the value types only, so the content has to be
        // built again.
        rebuildLater();
    });
    column->addSpacing(15);

    // With another type the field is left out, but the path stays in the configuration and is back
    // when this type is chosen again.
    if (m_config.valueType == WebhookValueType::jsonPath) {
        auto *path = new OutlinedField(QStringLiteral("Json Path"), w);
        path->setObjectName(QStringLiteral("json_path"));
        path->lineEdit()->setAccessibleName(QStringLiteral("Json Path"));
        path->setText(m_config.jsonPath);
        connect(path->lineEdit(), &QLineEdit::textChanged, this,
                [this](const QString &text) { m_config.jsonPath = text; });
        column->addWidget(path);
        column->addSpacing(15);
    }

    // The text is made from the configuration at each call, so the slider's handler has to store
    // the new value before it sets the label.
    auto sleepText = [this] { return QStringLiteral("Wait %1 milliseconds between requests").arg(m_config.sleep); };
    auto *sleepLabel = styledLabel(sleepText(), "body", w);
    sleepLabel->setObjectName(QStringLiteral("sleep_text"));
    column->addWidget(sleepLabel);
    auto *sleep = new QSlider(Qt::Horizontal, w);
    sleep->setObjectName(QStringLiteral("sleep_slider"));
    sleep->setAccessibleName(QStringLiteral("Pause between requests"));
    // The slider counts steps, not milliseconds, so it can only produce multiples of the step.
    sleep->setRange(0, kSleepMax / kSleepStep);
    sleep->setPageStep(1);
    // The division rounds down: with a step of 100, a stored 250 would put the slider at position
    // 2. As the signal is connected afterwards, the stored 250 stays, in the label too, until the
    // user moves the slider.
    sleep->setValue(std::clamp(m_config.sleep, 0, kSleepMax) / kSleepStep);
    connect(sleep, &QSlider::valueChanged, this, [this, sleepLabel, sleepText](int step) {
        m_config.sleep = step * kSleepStep;
        sleepLabel->setText(sleepText());
    });
    column->addWidget(sleep);
    column->addSpacing(15);

    auto timeoutText = [this] { return QStringLiteral("Timeout for request: %1 milliseconds").arg(m_config.timeout); };
    auto *timeoutLabel = styledLabel(timeoutText(), "body", w);
    timeoutLabel->setObjectName(QStringLiteral("timeout_text"));
    column->addWidget(timeoutLabel);
    auto *timeout = new QSlider(Qt::Horizontal, w);
    timeout->setObjectName(QStringLiteral("timeout_slider"));
    timeout->setAccessibleName(QStringLiteral("Timeout for request"));
    // The range begins at the minimum divided by the step, not at 0, so position times step gives
    // the timeout directly and cannot fall below the minimum.
    timeout->setRange(kTimeoutMin / kTimeoutStep, kTimeoutMax / kTimeoutStep);
    timeout->setPageStep(1);
    timeout->setValue(std::clamp(m_config.timeout, kTimeoutMin, kTimeoutMax) / kTimeoutStep);
    connect(timeout, &QSlider::valueChanged, this, [this, timeoutLabel, timeoutText](int step) {
        m_config.timeout = step * kTimeoutStep;
        timeoutLabel->setText(timeoutText());
    });
    column->addWidget(timeout);
    column->addSpacing(15);

    auto *strip = (new SwitchRow(QStringLiteral("Strip HTML"),
                                 QStringLiteral("Removes all HTML tags, styles, and scripts, resulting in a compact "
                                                "text format. This is useful when passing the data to AI."),
                                 w, "titleMedium"))
                      ->withKey(QStringLiteral("strip_html"))
                      ->checked(m_config.strip);
    // No other widget depends on this setting, so storing it is enough and no rebuild follows.
    connect(strip, &SwitchRow::toggled, this, [this](bool on) { m_config.strip = on; });
    column->addWidget(strip);
    column->addSpacing(15);

    auto *headersRow = new QHBoxLayout;
    headersRow->addWidget(styledLabel(QStringLiteral("Headers"), "titleMedium", w), 1);
    QToolButton *add = makeIconButton(icons::kAdd, QStringLiteral("Add header"), w);
    add->setObjectName(QStringLiteral("add_header"));
    connect(add, &QToolButton::clicked, this, [this] { runDetached(addHeader()); });
    headersRow->addWidget(add);
    column->addLayout(headersRow);
    // The handlers below capture the row's index, which is right only while the list stays as it
    // is. That is why adding, editing and removing a header all end in a rebuild.
    for (int i = 0; i < int(m_config.headers.size()); ++i) {
        const auto &[key, value] = m_config.headers[i];
        auto *row = new QHBoxLayout;
        auto *label = makeButton(QString(), ButtonVariant::Text, w);
        label->setObjectName(QStringLiteral("header_row_%1").arg(i));
        label->setAccessibleName(QStringLiteral("Header %1").arg(key));
        // A masked header shows only its name here.
        label->setToolTip(isMaskedHeader(key) ? key : headerRowText(key, value));
        label->setStyleSheet(QStringLiteral("text-align: left;"));
        const QString full = headerRowText(key, value);
        // The text is cut to 480 pixels with the font's own metrics; the uncut row text, still
        // masked where needed, is kept in the property.
        label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, 480));
        label->setProperty("fullText", full);
        // The ignored width hint keeps a long header from widening the page; the row's stretch
        // gives the button its width.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(label, &QPushButton::clicked, this, [this, i] { runDetached(editHeader(i)); });
        row->addWidget(label, 1);
        QToolButton *remove = makeIconButton(icons::kDelete, QStringLiteral("Delete header"), w);
        remove->setObjectName(QStringLiteral("delete_header_%1").arg(i));
        // removeHeader() rebuilds at once, so the call is queued to let this button finish its
        // click first.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            QMetaObject::invokeMethod(
                this, [this, i] { removeHeader(i); }, Qt::QueuedConnection);
        });
        row->addWidget(remove);
        column->addLayout(row);
    }

    // A GET request gets no body section. The document keeps its text meanwhile, so the text is
    // there again after switching back to another method.
    if (m_config.method != WebhookMethod::get) {
        column->addSpacing(15);
        column->addWidget(styledLabel(QStringLiteral("Body"), "titleMedium", w));
        column->addSpacing(10);
        // The input draws its own rounded border.
        auto *box = new QWidget(w);
        box->setMaximumHeight(500);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(5, 5, 5, 5);
        auto *input = new ColumnAwareInput(m_schema, m_body, 12, false, std::nullopt, nullptr, box);
        input->setObjectName(QStringLiteral("body_input"));
        boxLayout->addWidget(input);
        column->addWidget(box);
        column->addSpacing(20);
    }
    column->addStretch(1);
}

// Opens the dialog for a new header. Name and value are shared between the fields, the check and
// the save callback, because the dialog may build its content again and the typed text has to
// outlast its widgets.
QCoro::Task<void> WebhookEditor::addHeader()
{
    QPointer<WebhookEditor> self(this);
    auto key = std::make_shared<QString>();
    auto value = std::make_shared<QString>();
    AppDialogOptions options = headerDialogOptions(200);
    options.canSave = [key] { return isValidHeaderKey(*key); };
    // The dialog can outlast the editor, so the save goes through a guarded pointer and does
    // nothing once the editor is gone.
    options.onSave = [self, key, value](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto &headers = self->m_config.headers;
        // A name that is already in the list gets the new value instead of a second entry. The
        // comparison is exact, including upper and lower case.
        auto it = std::find_if(headers.begin(), headers.end(), [&](const auto &h) { return h.first == *key; });
        if (it != headers.end())
            it->second = *value;
        else
            headers.append({*key, *value});
        self->rebuildLater();
    };
    // The builder works on copies rather than on the editor's members, so it does not need the
    // editor to be alive.
    const SchemaContext schema = m_schema;
    const std::shared_ptr<FormulaVariables> testValues = m_testValues;
    auto builder = [key, value, schema, testValues](QWidget *, const Rebuild &rebuild) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *keyField = new OutlinedField(QStringLiteral("Key"), content);
        keyField->setObjectName(QStringLiteral("header_key"));
        keyField->lineEdit()->setAccessibleName(QStringLiteral("Key"));
        keyField->setSupportLines(2);
        // The name is stored before rebuild(), so canSave can judge the new text. An empty name
        // shows no error, since the user may not have typed yet, but it cannot be saved either.
        QObject::connect(keyField->lineEdit(), &QLineEdit::textChanged, content,
                         [key, keyField, rebuild](const QString &text) {
                             *key = text;
                             keyField->setErrorText(text.isEmpty() || isValidHeaderKey(text)
                                                        ? QString()
                                                        : QStringLiteral("A header name cannot hold blanks, \":\" or "
                                                                         "control characters."));
                             rebuild();
                         });
        column->addWidget(keyField);
        column->addSpacing(10);
        auto *valueField = new FormulaTextField(
            schema.columns, schema.variables, schema.wideLayout, QString(), false, QStringLiteral("Value"),
            [value](const QString &text, bool) { *value = text; }, testValues.get(), content);
        valueField->setObjectName(QStringLiteral("header_value"));
        column->addWidget(valueField);
        // A full-height sheet gives more room than the fields need.
        column->addStretch(1);
        return content;
    };
    // The builder and options are locals of this coroutine and stay alive in its frame while the
    // dialog is awaited.
    auto task = showAppDialog(builder, this, m_schema.wideLayout, options);
    co_await task;
}

// Changes the value of one header; its name is fixed. The index serves only to read the header
// before the dialog opens.
QCoro::Task<void> WebhookEditor::editHeader(int index)
{
    if (index < 0 || index >= int(m_config.headers.size()))
        co_return;
    QPointer<WebhookEditor> self(this);
    // The name is copied because the list may change while the dialog is open. Saving looks the
    // header up by this name, so a shifted index cannot hit another row, and a header removed
    // meanwhile is not added again.
    const QString key = m_config.headers[index].first;
    auto value = std::make_shared<QString>(m_config.headers[index].second);
    AppDialogOptions options = headerDialogOptions(150);
    options.onSave = [self, key, value](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        if (!self)
            co_return;
        for (auto &header : self->m_config.headers)
            if (header.first == key)
                header.second = *value;
        self->rebuildLater();
    };
    const SchemaContext schema = m_schema;
    const std::shared_ptr<FormulaVariables> testValues = m_testValues;
    auto builder = [value, schema, testValues](QWidget *, const Rebuild &) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto *field = new FormulaTextField(
            schema.columns, schema.variables, schema.wideLayout, *value, value->startsWith(u'='),
            QStringLiteral("Value"), [value](const QString &text, bool) { *value = text; }, testValues.get(), content);
        field->setObjectName(QStringLiteral("header_value"));
        column->addWidget(field);
        column->addStretch(1);
        return content;
    };
    auto task = showAppDialog(builder, this, m_schema.wideLayout, options);
    co_await task;
}

// The call arrives through the event loop, so the index is checked again: two quick clicks on the
// last row would otherwise remove past the end of the list. For the same reason rebuild() can be
// called directly.
void WebhookEditor::removeHeader(int index)
{
    if (index < 0 || index >= int(m_config.headers.size()))
        return;
    m_config.headers.removeAt(index);
    rebuild();
}

// The document is made from m_config.body and m_testValues, so both must be declared before it in
// the class. `config` is taken by value, and the caller sees no change until it is saved.
WebhookConfigPage::WebhookConfigPage(WebhookConfig config, SchemaContext schema,
                                     std::function<void(const WebhookConfig &)> onSave, QWidget *parent)
    : QWidget(parent), m_config(std::move(config)), m_schema(std::move(schema)), m_onSave(std::move(onSave)),
      m_bodyDocument(m_config.body, m_testValues)
{
    setObjectName(QStringLiteral("webhook_config_page"));
    m_editor = new WebhookEditor(m_config, m_schema, m_bodyDocument, m_testValues);
    QPointer<WebhookConfigPage> self(this);
    // The panel gets the body through a callback because m_config.body is out of date while the
    // user edits the document. It gives an empty text once the page is gone.
    m_testPanel =
        new WebhookTestPanel(m_config, *m_testValues, m_schema, [self] { return self ? self->bodyText() : QString(); });
    auto *testHolder = new QWidget;
    auto *testLayout = new QVBoxLayout(testHolder);
    testLayout->setContentsMargins(10, 0, 10, 0);
    testLayout->addWidget(m_testPanel);

    auto *stack = new QStackedWidget;
    // The pages go in in the order of the tab names below; index 1 is the test page, which the
    // handler relies on.
    stack->addWidget(paddedScroll(m_editor));
    stack->addWidget(testHolder);
    // The answer is shown as the configuration reads now.
    connect(stack, &QStackedWidget::currentChanged, this, [self](int index) {
        if (self && index == 1)
            self->m_testPanel->rebuild();
    });

    TabbedPageScaffold::Fields fields;
    fields.asDialog = m_schema.wideLayout;
    fields.tabs = {QStringLiteral("Config"), QStringLiteral("Test")};
    fields.body = stack;
    fields.dialogWidth = 600;
    fields.dialogMaxHeight = 800;
    fields.tabBarElevation = 0;
    fields.scrollable = false;
    fields.resizeForKeyboard = true;
    fields.saveText = QStringLiteral("Save");
    // Writes the body back first, since the callback receives the whole configuration. This also
    // restores the text after a change of method has cleared the stored body.
    fields.onSave = [self](QWidget *) -> QCoro::Task<void> {
        if (!self)
            co_return;
        self->m_config.body = self->bodyText();
        if (self->m_onSave)
            self->m_onSave(self->m_config);
    };
    m_scaffold = new TabbedPageScaffold(fields, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);
    if (m_schema.wideLayout)
        setProperty("qvOwnDialogFrame", true);
}

// Turns the document as it is now into text, for saving and for tests alike, so a test uses the
// same body that a save would store.
QString WebhookConfigPage::bodyText() const
{
    return templateToText(m_bodyDocument);
}

} // namespace qv
