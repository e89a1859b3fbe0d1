/*
 * Drives the webhook configuration page through its widgets and compares three things: what the
 * widgets show, the live configuration from page->config(), and the configuration handed to the
 * save callback. The fixture opens a page on a given WebhookConfig, looks widgets up by object
 * name and keeps the callback's result in an optional, so a test can tell an edit that has reached
 * the live state from one that appears only on saving. Changes are followed by settle(), because
 * rows, editors and dialogs are looked up again after them. The last test needs no page and checks
 * how a template document is turned back into text.
 */
#include "value_source_fixture.h"

#include "core/formula/editor/column_aware_input.h"
#include "core/formula/editor/formula_text_field.h"
#include "core/formula/template_document.h"
#include "core/model/value_source.h"
#include "runtime/ui/webhook_config_page.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <optional>

namespace qv::test {
namespace {

class WebhookPageTest : public ValueSourceFixture {
protected:
    WebhookConfigPage *open(const WebhookConfig &config)
    {
        // The callback writes into the fixture, so saved stays empty until the page really saves.
        page = new WebhookConfigPage(config, schema(), [this](const WebhookConfig &c) { saved = c; });
        show(page);
        return page;
    }

    template <typename T = QWidget>
    T *child(const char *name) const
    {
        // findChild gives null when no child of type T has this name. The tests for absent widgets
        // rely on that, with the default T matching any widget; a caller that dereferences the
        // result needs the widget to be there.
        return page->findChild<T *>(QString::fromLatin1(name));
    }

    QString label(const char *name) const { return child<QLabel>(name)->text(); }

    void choose(const char *combo, const QString &text)
    {
        auto *box = child<QComboBox>(combo);
        const int index = box->findText(text);
        box->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
        // emitted by hand to act like a real pick.
        emit box->activated(index);
        settle();
    }

    // A failed ASSERT leaves only this helper, not the test that called it. saved is not cleared
    // here, so a second save in the same test would not be waited for.
    void save()
    {
        page->scaffold()->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    }

    WebhookConfigPage *page = nullptr;
    std::optional<WebhookConfig> saved;
};

TEST_F(WebhookPageTest, NewSourceShowsTheDefaults)
{
    open(defaultWebhookConfig());
    EXPECT_EQ(child<QComboBox>("request_method")->currentText(), QStringLiteral("GET"));
    EXPECT_EQ(child<FormulaTextField>("request_url")->value(), QString());
    EXPECT_EQ(child<QComboBox>("cell_value")->currentText(), QStringLiteral("content"));
    // The JSON path field exists only for the jsonPath cell value, and the body editor only for
    // methods with a body, so both are absent with the defaults.
    EXPECT_FALSE(child("json_path"));
    EXPECT_EQ(label("sleep_text"), QStringLiteral("Wait 0 milliseconds between requests"));
    EXPECT_EQ(label("timeout_text"), QStringLiteral("Timeout for request: 5000 milliseconds"));
    EXPECT_FALSE(child<QAbstractButton>("strip_html")->isChecked());
    EXPECT_FALSE(child("header_row_0"));
    EXPECT_FALSE(child("body_input"));
}

TEST_F(WebhookPageTest, BodyShowsForPostAndIsKeptOnSaveAfterGet)
{
    WebhookConfig config = defaultWebhookConfig();
    // Starting from PUT makes the choice of POST a real change of method.
    config.method = WebhookMethod::put;
    open(config);
    EXPECT_EQ(child<QComboBox>("request_method")->currentText(), QStringLiteral("PUT"));
    choose("request_method", QStringLiteral("POST"));
    auto *body = child<ColumnAwareInput>("body_input");
    ASSERT_TRUE(body);
    body->controller()->setText(QStringLiteral("{\"a\": 1}"));
    choose("request_method", QStringLiteral("GET"));
    EXPECT_FALSE(child("body_input"));
    // The typed text is not yet in the live configuration, although the editor that held it has
    // gone.
    EXPECT_EQ(page->config().body, QString());
    save();
    EXPECT_EQ(saved->method, WebhookMethod::get);
    // Saving brings the typed body along even though the method is now GET.
    EXPECT_EQ(saved->body, QStringLiteral("{\"a\": 1}"));
}

TEST_F(WebhookPageTest, SlidersMoveInTheirSteps)
{
    open(defaultWebhookConfig());
    auto *sleep = child<QSlider>("sleep_slider");
    // Two single steps from 0 give 200, so one step of the sleep slider is 100 ms.
    sleep->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    sleep->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(label("sleep_text"), QStringLiteral("Wait 200 milliseconds between requests"));
    EXPECT_EQ(page->config().sleep, 200);
    auto *timeout = child<QSlider>("timeout_slider");
    timeout->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One step of the timeout slider is 200 ms: 5000 + 200 = 5200. Its range runs from 200 to
    // 10000, so the timeout can't be set to 0 here.
    EXPECT_EQ(page->config().timeout, 5200);
    timeout->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(page->config().timeout, 200);
    timeout->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(label("timeout_text"), QStringLiteral("Timeout for request: 10000 milliseconds"));
}

TEST_F(WebhookPageTest, JsonPathFieldShowsTheStoredPath)
{
    WebhookConfig config = defaultWebhookConfig();
    config.jsonPath = QStringLiteral("$[*].id");
    open(config);
    // The stored path does not open the field by itself; the field appears, already filled, once
    // the cell value is jsonPath.
    choose("cell_value", QStringLiteral("jsonPath"));
    auto *path = child<OutlinedField>("json_path");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->text(), QStringLiteral("$[*].id"));
}

TEST_F(WebhookPageTest, HeaderDialogReplacesAKeyAndRefusesBadKeys)
{
    WebhookConfig config = defaultWebhookConfig();
    config.headers = {{QStringLiteral("Accept"), QStringLiteral("text/plain")},
                      {QStringLiteral("X-Api-Key"), QStringLiteral("s3cr3t")}};
    open(config);
    EXPECT_EQ(child<QPushButton>("header_row_0")->property("fullText").toString(),
              QStringLiteral("Accept: text/plain"));
    // The row for this key keeps the name readable but must not contain the value, while the
    // Accept row above shows its value in full.
    const QString masked = child<QPushButton>("header_row_1")->property("fullText").toString();
    EXPECT_TRUE(masked.startsWith(QStringLiteral("X-Api-Key: ")));
    EXPECT_FALSE(masked.contains(QStringLiteral("s3cr3t")));

    child<QAbstractButton>("add_header")->click();
    settle();
    auto *key = top()->findChild<OutlinedField *>(QStringLiteral("header_key"));
    ASSERT_TRUE(key);
    QPushButton *saveButton = button(QStringLiteral("Save"));
    // An empty key, a space, a colon, a tab and a control character: each must disable Save,
    // checked after settle() so that the button has caught up.
    for (const QString &bad : {QString(), QStringLiteral("Bad Key"), QStringLiteral("a:b"), QStringLiteral("a\tb"),
                               QStringLiteral("x\u0001")}) {
        key->lineEdit()->setText(bad);
        settle();
        EXPECT_FALSE(saveButton->isEnabled()) << bad.toStdString();
    }
    // Accept is already a key, so saving replaces its value in place: the list stays at two
    // entries and Accept stays at index 0.
    key->lineEdit()->setText(QStringLiteral("Accept"));
    auto *value = top()->findChild<FormulaTextField *>(QStringLiteral("header_value"));
    QTest::keyClicks(value->field()->lineEdit(), QStringLiteral("application/json"));
    settle();
    ASSERT_TRUE(saveButton->isEnabled());
    saveButton->click();
    settle();
    ASSERT_EQ(page->config().headers.size(), 2);
    EXPECT_EQ(page->config().headers[0].second, QStringLiteral("application/json"));
    EXPECT_EQ(child<QPushButton>("header_row_0")->property("fullText").toString(),
              QStringLiteral("Accept: application/json"));
}

TEST_F(WebhookPageTest, AFormulaHeaderValueOpensInFormulaMode)
{
    WebhookConfig config = defaultWebhookConfig();
    // The stored value begins with "=", and the dialog must open it as a formula rather than as
    // plain text.
    config.headers = {{QStringLiteral("X-Customer"), QStringLiteral("=COLUMN(\"c1\")")}};
    open(config);
    child<QPushButton>("header_row_0")->click();
    settle();
    auto *value = top()->findChild<FormulaTextField *>(QStringLiteral("header_value"));
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->isFormula());
    // The dialog is closed first, so the delete button is clicked on the page itself.
    button(QStringLiteral("Cancel"))->click();
    settle();
    child<QAbstractButton>("delete_header_0")->click();
    settle();
    EXPECT_TRUE(page->config().headers.isEmpty());
    EXPECT_FALSE(child("header_row_0"));
}

TEST(TemplateToText, WritesReferencesAndKeepsWhatItCannotMap)
{
    TemplateDocument document;
    // The text holds one placeholder character for each reference, and the map says what it stands
    // for: U+16A0 becomes {::VAR:v1}.
    document.text = QStringLiteral("ab") + QChar(u'\u16A0');
    document.references.insert(u'\u16A0', ReferenceTarget{QStringLiteral("v1"), true});
    EXPECT_EQ(templateToText(document), QStringLiteral("ab{::VAR:v1}"));
    // U+16A1 has no entry in the map, so it is written unchanged, as is text that already looks
    // like a reference.
    document.text = QStringLiteral("x") + QChar(u'\u16A1') + QStringLiteral(" {::yyyy} {::COLUMN:c9}");
    EXPECT_EQ(templateToText(document),
              QStringLiteral("x") + QChar(u'\u16A1') + QStringLiteral(" {::yyyy} {::COLUMN:c9}"));
}

} // namespace
} // namespace qv::test
