/*
 * Checks the panel that edits where a column's value comes from: typed text, a formula, a webhook
 * or generated content. The panel works on the fixture's column and reports larger changes through
 * an update callback, which applies the change and queues a new panel, while typed text goes into
 * the column directly. Tests therefore settle after a change and look widgets up again, because
 * those of the old panel are gone. Editor pages opened from a summary field are found on top of
 * the navigator.
 */
#include "value_source_fixture.h"

#include "core/formula/editor/formula_editor_page.h"
#include "core/model/value_source.h"
#include "runtime/ui/value_source_panel.h"
#include "runtime/ui/value_source_panel_parts.h"
#include "runtime/ui/webhook_config_page.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/kit/toggle_switch.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace qv::test {
namespace {

// Holds a panel on `column` as the value type editor does: every `update` runs the change and
// builds the panel again.
class PanelTest : public ValueSourceFixture {
protected:
    // Keeps the kind and the layout for the rebuilds that follow an update. The returned pointer
    // is good until the next rebuild.
    QWidget *build(InputType kind, bool wide = false)
    {
        m_kind = kind;
        m_wide = wide;
        rebuild();
        return panel;
    }

    // Deletes the old panel with its children, so a child pointer fetched earlier must not be used
    // after this has run.
    void rebuild()
    {
        if (panel)
            delete panel.data();
        panel = buildValueSourcePanel(
            m_kind, schema(m_wide), column,
            [this](std::function<void()> action) {
                // The action runs first, so that the new panel is built from the changed column.
                action();
                ++updates;
                // The call comes from a widget inside the panel. Rebuilding at once would delete
                // that widget while its signal is still being handled, so it waits for the event
                // loop.
                QMetaObject::invokeMethod(
                    root, [this] { rebuild(); }, Qt::QueuedConnection);
            },
            root);
        root->layout()->addWidget(panel);
        panel->show();
        settle();
    }

    // Looks in the current panel each time; null if it has no such field.
    SummaryField *summary(const char *key) const { return panel->findChild<SummaryField *>(QString::fromLatin1(key)); }

    ColumnDefinition column{QStringLiteral("Note"), ColumnType::text, QStringLiteral("a1")};
    // Turns null by itself when the panel is destroyed elsewhere, so rebuild() cannot delete it
    // twice.
    QPointer<QWidget> panel;
    int updates = 0;
    InputType m_kind = InputType::text;
    bool m_wide = false;
};

TEST_F(PanelTest, ValueFieldsStoreWhatIsTypedWithoutARebuild)
{
    column.value = QStringLiteral("Hello");
    build(InputType::text);
    auto *field = panel->findChild<OutlinedField *>(QStringLiteral("value_input_text_field"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Hello"));
    QTest::keyClicks(field->lineEdit(), QStringLiteral(" there"));
    EXPECT_EQ(column.value, QStringLiteral("Hello there"));
    // A rebuild while typing would replace the field and lose focus and cursor, so the count has
    // to stay at zero.
    EXPECT_EQ(updates, 0);

    column.type = ColumnType::number;
    column.value.clear();
    build(InputType::number);
    field = panel->findChild<OutlinedField *>(QStringLiteral("value_input_text_field"));
    // Minus, comma and x are dropped one by one as they are typed, which leaves "15.2".
    QTest::keyClicks(field->lineEdit(), QStringLiteral("-1,5.2x"));
    EXPECT_EQ(field->text(), QStringLiteral("15.2"));
    EXPECT_EQ(column.value, QStringLiteral("15.2"));
}

TEST_F(PanelTest, FormulaShowsNamesAndOpensWithoutTheEqualsSign)
{
    column.formula = true;
    column.value = QStringLiteral("=CONCAT(COLUMN(\"c1\"), \"!\")");
    build(InputType::formula);
    SummaryField *field = summary("formula_input_text_field");
    ASSERT_TRUE(field);
    // The summary puts the column's name in place of its id: COLUMN("c1") is shown with Customer.
    EXPECT_TRUE(field->text().contains(QStringLiteral("Customer"))) << field->text().toStdString();
    EXPECT_FALSE(field->text().contains(QStringLiteral("c1")));
    emit field->activated();
    settle();
    auto *page = topAs<FormulaEditorPage>();
    ASSERT_TRUE(page);
    // The page got the expression without its "=" and gives the same formula back.
    EXPECT_FALSE(page->text().startsWith(u'='));
    EXPECT_EQ(page->storedFormula(), column.value);
}

TEST_F(PanelTest, WebhookCancelKeepsTheSourceAndSaveReplacesIt)
{
    // Creates the webhook that the next line writes to.
    resetValueSource(column, InputType::api);
    column.webhook->url = QStringLiteral("https://api.example/a");
    // A copy by value, so that later edits to the column would show as a difference.
    const WebhookConfig before = *column.webhook;
    build(InputType::api);
    EXPECT_EQ(summary("webhook_input_text_field")->text(), QStringLiteral("https://api.example/a"));

    emit summary("webhook_input_text_field")->activated();
    settle();
    auto *page = topAs<WebhookConfigPage>();
    ASSERT_TRUE(page);
    // Edits the configuration held by the page; the column keeps its own until Save.
    page->config().url = QStringLiteral("https://api.example/b");
    page->config().method = WebhookMethod::put;
    page->scaffold()->cancelButton()->click();
    settle();
    EXPECT_EQ(*column.webhook, before);

    emit summary("webhook_input_text_field")->activated();
    settle();
    // Opening again makes a new page, so the earlier pointer is replaced.
    page = topAs<WebhookConfigPage>();
    ASSERT_TRUE(page);
    page->config().url = QStringLiteral("https://api.example/b");
    page->scaffold()->saveButton()->click();
    // Saving reaches the column after the click has returned; the settle that follows lets the
    // queued rebuild finish before the summary is read.
    ASSERT_TRUE(waitUntil([&] { return column.webhook->url == QStringLiteral("https://api.example/b"); }));
    settle();
    EXPECT_EQ(summary("webhook_input_text_field")->text(), QStringLiteral("https://api.example/b"));
}

TEST_F(PanelTest, ImageSourceShowsImageAndTextGivesAFreshTextSource)
{
    column.imagen = ImageGenerationConfig{};
    column.imagen->prompt = QStringLiteral("A {::COLUMN:c2} harbour");
    build(InputType::ai);
    auto *segments = panel->findChild<SegmentedButton *>(QStringLiteral("ai_segment"));
    ASSERT_TRUE(segments);
    // Index 0 is text and 1 is image; a column with an image configuration selects the latter.
    EXPECT_EQ(segments->currentIndex(), 1);
    EXPECT_EQ(summary("ai_input_text_field")->field()->lineEdit()->accessibleName(), QStringLiteral("Image Prompt"));
    // The stored token {::COLUMN:c2} is shown with the column's name, as {COLUMN: Country}.
    EXPECT_EQ(summary("ai_input_text_field")->text(), QStringLiteral("A {COLUMN: Country} harbour"));
    EXPECT_FALSE(panel->findChild<ToggleSwitch *>(QStringLiteral("enable_context")));

    // The switch drops the image configuration, prompt included, and starts from a default text
    // one.
    segments->setCurrentIndex(0);
    settle();
    EXPECT_FALSE(column.imagen);
    ASSERT_TRUE(column.autofill);
    EXPECT_EQ(*column.autofill, TextGenerationConfig{});
    // The toggle was missing while the source was an image, so finding it also proves that the
    // panel was rebuilt.
    auto *toggle = panel->findChild<ToggleSwitch *>(QStringLiteral("enable_context"));
    ASSERT_TRUE(toggle);
    toggle->click();
    settle();
    EXPECT_TRUE(column.autofill->saveContext);
}

TEST_F(PanelTest, SaveRowContextWithoutAnAutofillChangesNothing)
{
    build(InputType::ai);
    // Taken after the build, so the comparison is about the click alone. The toggle is shown even
    // though there is no text configuration to store its state in.
    const ColumnDefinition before = column;
    auto *toggle = panel->findChild<ToggleSwitch *>(QStringLiteral("enable_context"));
    ASSERT_TRUE(toggle);
    toggle->click();
    settle();
    EXPECT_EQ(column, before);
}

TEST_F(PanelTest, DetailsIsASheetNarrowAndA450DialogWide)
{
    for (bool wide : {false, true}) {
        column.autofill = TextGenerationConfig{};
        build(InputType::ai, wide);
        auto *help = panel->findChild<QLabel *>(QStringLiteral("context_help"));
        ASSERT_TRUE(help);
        // Emits the link's signal directly, which spares the test from finding the link's position
        // inside the label.
        emit help->linkActivated(QStringLiteral("details"));
        settle();
        ASSERT_TRUE(nav->topRoute());
        EXPECT_EQ(nav->topRoute()->kind(), wide ? RouteKind::Dialog : RouteKind::Sheet);
        EXPECT_TRUE(button(QStringLiteral("Done")));
        EXPECT_FALSE(button(QStringLiteral("Cancel")));
        auto *details = top()->findChild<QWidget *>(QStringLiteral("context_details"));
        ASSERT_TRUE(details);
        if (wide) {
            EXPECT_EQ(details->width(), 450);
        }
        button(QStringLiteral("Done"))->click();
        settle();
        // Done has closed the details, and the second round starts from the bare window again.
        EXPECT_EQ(nav->depth(), 1);
    }
}

} // namespace
} // namespace qv::test
