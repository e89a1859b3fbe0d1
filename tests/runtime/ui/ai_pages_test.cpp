/*
 * Drives the text and image generation editor pages through their widgets, with fake servers
 * behind them, and checks what a page hands back on save and what its test panel sends. Both
 * fixtures follow one path: open() builds a page whose callback fills saved and shows it, the test
 * edits fields or runs the panel, and save() clicks the button and waits for the callback. A text
 * prompt is stored as one string with markers in it, so the text tests mainly compare the string
 * that goes in with the one that comes out. The page pointer is replaced by each open().
 */
#include "value_source_fixture.h"

#include "core/formula/editor/column_aware_input.h"
#include "runtime/ui/autofill_test_panel.h"
#include "runtime/ui/image_generation_editor_page.h"
#include "runtime/ui/image_test_panel.h"
#include "runtime/ui/image_view.h"
#include "runtime/ui/text_generation_editor_page.h"
#include "runtime/ui/text_generation_prompt.h"
#include "support/image_bytes.h"
#include "ui/common/kit/toggle_switch.h"
#include "ui/common/navigation/loading_overlay.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <optional>

namespace qv::test {
namespace {

// A picture that really decodes, so that the image view can reach its shown state.
QByteArray pngBytes()
{
    return imageBytes(8, 8);
}

// The save callback captures the fixture, so a page must not call it once the test is over.
class TextPageTest : public ValueSourceFixture {
protected:
    // The same wide flag goes to schema() and to show(), and the two have to agree.
    TextGenerationEditorPage *open(const QString &prompt, bool wide = false)
    {
        TextGenerationConfig config;
        config.prompt = prompt;
        page = new TextGenerationEditorPage(
            config, [this](const TextGenerationConfig &c) { saved = c; }, session.get(), schema(wide));
        show(page, wide);
        return page;
    }

    // Looks the field up by object name at each call, because switching the context or the tab
    // puts other fields on the page. The result is null when the page has no such field, so tests
    // assert it before relying on it.
    ColumnAwareInput *input(const char *key) const
    {
        return page->findChild<ColumnAwareInput *>(QString::fromLatin1(key));
    }

    // Sets the text through the field's controller instead of sending keys, then settles so that
    // the page has reacted before a test looks at the save button. The field must exist.
    void type(const char *key, const QString &text)
    {
        input(key)->controller()->setText(text);
        settle();
    }

    // Clears saved before the click, so that a value left by an earlier save cannot end the wait.
    void save()
    {
        saved.reset();
        page->scaffold()->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    }

    TextGenerationEditorPage *page = nullptr;
    std::optional<TextGenerationConfig> saved;
};

// An [END] inside a prompt is ordinary text as long as the prompt does not start with [FIRST]: the
// page shows its single ai_input field and saves the string unchanged.
TEST_F(TextPageTest, PlainPromptRoundTripsAndRefusesALeadingFirstMarker)
{
    open(QStringLiteral("Greet {::COLUMN:c1} [END] kindly"));
    EXPECT_FALSE(page->contextPrompt());
    ASSERT_TRUE(input("ai_input"));
    save();
    EXPECT_EQ(saved->prompt, QStringLiteral("Greet {::COLUMN:c1} [END] kindly"));

    // Save closed the page.
    open(QStringLiteral("Greet"));
    // Stored as it stands, this text would open as a context prompt the next time, so the page
    // blocks saving and shows the reason.
    type("ai_input", QStringLiteral("[FIRST]hello"));
    EXPECT_FALSE(page->scaffold()->saveButton()->isEnabled());
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("prompt_problem"))->isVisible());
}

// The stored string has three parts: [KEY::c2] names the key column, the text up to [END] is the
// first prompt, and the rest is the following prompt. The chip shows the column's name, Country,
// and not its id c2.
TEST_F(TextPageTest, ContextPromptReadsKeyAndFollowingPrompt)
{
    open(QStringLiteral("[FIRST][KEY::c2]First about {::COLUMN:c2}[END]Next one"));
    ASSERT_TRUE(page->contextPrompt());
    auto *chip = page->findChild<QPushButton *>(QStringLiteral("column_picker_chip"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("Country"));
    ASSERT_TRUE(input("ai_init_q"));
    page->setPromptTab(TextGenerationEditorPage::PromptTab::following);
    settle();
    ASSERT_TRUE(input("ai_following"));
    EXPECT_EQ(input("ai_following")->controller()->text(), QStringLiteral("Next one"));
    // [END] is what separates the two prompts in the stored string, so one typed into the
    // following prompt would make the split ambiguous. Saving stays blocked until it is gone.
    type("ai_following", QStringLiteral("Next [END] one"));
    EXPECT_FALSE(page->scaffold()->saveButton()->isEnabled());
    type("ai_following", QStringLiteral("Another one"));
    save();
    EXPECT_EQ(saved->prompt, QStringLiteral("[FIRST][KEY::c2]First about {::COLUMN:c2}[END]Another one"));
}

// Switching context on turns the existing text into the first prompt, with no key and an empty
// following prompt, which gives "[FIRST]Tell me a recipe[END]". Switching it off keeps the first
// prompt alone, so "Next" is dropped together with the markers.
TEST_F(TextPageTest, SwitchingContextOnKeepsThePromptAndOffDropsTheMarker)
{
    open(QStringLiteral("Tell me a recipe"));
    page->setContextEnabled(true);
    settle();
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("column_picker_chip"))->text(), QStringLiteral("None"));
    EXPECT_EQ(page->storedPrompt(), QStringLiteral("[FIRST]Tell me a recipe[END]"));

    page->setPromptTab(TextGenerationEditorPage::PromptTab::following);
    settle();
    type("ai_following", QStringLiteral("Next"));
    page->setContextEnabled(false);
    settle();
    save();
    EXPECT_EQ(saved->prompt, QStringLiteral("Tell me a recipe"));
}

// A key whose column is not in the schema stays in the stored prompt, so merely opening the page
// does not change it.
TEST_F(TextPageTest, ADeletedKeyColumnIsShownAsMissingAndKept)
{
    open(QStringLiteral("[FIRST][KEY::gone]A[END]B"));
    auto *chip = page->findChild<QPushButton *>(QStringLiteral("column_picker_chip"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("Column not found"));
    EXPECT_EQ(page->storedPrompt(), QStringLiteral("[FIRST][KEY::gone]A[END]B"));
    // "##NONE" is the id that stands for no key: [KEY::gone] disappears while both prompts stay as
    // they were.
    page->setContextKey(QStringLiteral("##NONE"));
    settle();
    save();
    EXPECT_EQ(saved->prompt, QStringLiteral("[FIRST]A[END]B"));
}

TEST_F(TextPageTest, TheExpandedSheetHandsItsTextBackNarrowOnly)
{
    open(QStringLiteral("Short"));
    auto *expand = page->findChild<QAbstractButton *>(QStringLiteral("expand_prompt"));
    ASSERT_TRUE(expand);
    expand->click();
    settle();
    ASSERT_EQ(nav->topRoute()->kind(), RouteKind::Sheet);
    // The sheet is a route of its own, so its field is searched under top() and not under page.
    auto *sheetInput = top()->findChild<ColumnAwareInput *>(QStringLiteral("ai_input_expanded"));
    ASSERT_TRUE(sheetInput);
    EXPECT_EQ(sheetInput->controller()->text(), QStringLiteral("Short"));
    sheetInput->controller()->setText(QStringLiteral("A much longer prompt"));
    button(QStringLiteral("Close"))->click();
    // Depth 2 means that the sheet is gone and the editor page is on top again. The settle after
    // it lets the text arrive in ai_input before it is read.
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 2; }));
    settle();
    EXPECT_EQ(input("ai_input")->controller()->text(), QStringLiteral("A much longer prompt"));
    save();
    EXPECT_EQ(saved->prompt, QStringLiteral("A much longer prompt"));

    open(QStringLiteral("Short"), true);
    EXPECT_FALSE(page->findChild<QAbstractButton *>(QStringLiteral("expand_prompt")));
}

// A test run sends the first prompt with its column references filled in. Column c1 starts with
// the sample value "foobar", so "Hi {::COLUMN:c1}" goes out as "Hi foobar", and the following
// prompt is not sent.
TEST_F(TextPageTest, AutofillTestSendsTheRenderedFirstPrompt)
{
    open(QStringLiteral("[FIRST]Hi {::COLUMN:c1}[END]Again {::COLUMN:c1}"));
    AutofillTestPanel *panel = page->testPanel();
    EXPECT_EQ(panel->temperatureText(), QStringLiteral("Creativaty: 0.7"));
    EXPECT_EQ(panel->tokenText(), QStringLiteral("Max output tokens: 1000"));
    // One step of the slider is worth 50 tokens: 1000 becomes 1050, and the request checked below
    // has to carry the new number.
    panel->tokenSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(page->config().maxOutputTokens, 1050);

    backend.script("POST", QStringLiteral("/v1/autofill"),
                   reply(200, R"({"results": ["Hello Ada"]})", "application/json", 1, 300));
    // The run is tracked and not awaited, so that the overlay and the disabled button can be seen
    // while the request is still open.
    auto running = track(panel->run());
    settle();
    EXPECT_TRUE(page->overlay()->isLoading());
    EXPECT_FALSE(panel->findChild<QPushButton *>(QStringLiteral("run_test"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_FALSE(page->overlay()->isLoading());
    EXPECT_EQ(panel->resultText(), QStringLiteral("Hello Ada"));
    const auto sent = backend.requests("POST", QStringLiteral("/v1/autofill"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json(), FakeJson::parse(R"({"inputs": [{"text": "Hi foobar", "context": []}],
                                                  "temperature": 0.7, "maxOutputTokens": 1050})"));

    // Sample values are read again at each run, so the change reaches the next request without
    // opening the page anew. The log still holds the first request, which puts this one at index
    // 1.
    page->promptDocument().sampleValues->insert(QStringLiteral("c1"), FormulaValue::text(QStringLiteral("Ada")));
    awaitTask(panel->run());
    EXPECT_EQ(backend.requests("POST", QStringLiteral("/v1/autofill"))[1].json()["inputs"][0]["text"], "Hi Ada");
}

// Both runs must stop before a request: the first because c4 has no value to fill in, which the
// result reports by the column's name, the second because nobody is logged in. The log is not
// cleared in between, so the last check covers both.
TEST_F(TextPageTest, AutofillTestNeedsALoginAndAValueForEveryChip)
{
    open(QStringLiteral("On {::COLUMN:c4}"));
    awaitTask(page->testPanel()->run());
    EXPECT_TRUE(page->testPanel()->resultText().contains(QStringLiteral("\"Ordered on\"")));
    EXPECT_FALSE(page->isLoading());

    session->isLoggedIn = false;
    track(page->testPanel()->run());
    settle();
    EXPECT_TRUE(top()->findChild<QLabel *>(QStringLiteral("login_needed")));
    EXPECT_TRUE(backend.requests("POST", QStringLiteral("/v1/autofill")).isEmpty());
}

// The result field shows a fixed "#ERROR", while the server's own message goes to the error
// dialog, which ui.errors records.
TEST_F(TextPageTest, AnErrorStatusShowsTheDialogAndErrorResult)
{
    backend.script("POST", QStringLiteral("/v1/autofill"), reply(500, R"({"error": "down"})"));
    open(QStringLiteral("Hello"));
    awaitTask(page->testPanel()->run());
    EXPECT_EQ(page->testPanel()->resultText(), QStringLiteral("#ERROR"));
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].contains(QStringLiteral("down")));
}

// Works with two servers: backend answers the generation requests, and images is the host from
// which the finished picture is loaded.
class ImagePageTest : public ValueSourceFixture {
protected:
    void SetUp() override
    {
        ValueSourceFixture::SetUp();
        // The picture URLs in the backend's answers have to point at the second server, or the
        // scripted pictures would not be found.
        backend.imageBaseUrl = images.url();
    }

    ImageGenerationEditorPage *open(ImageGenerationConfig config, bool wide = false)
    {
        page = new ImageGenerationEditorPage(
            config, [this](const ImageGenerationConfig &c) { saved = c; }, session.get(), schema(wide), images.url());
        show(page, wide);
        return page;
    }

    void save()
    {
        saved.reset();
        page->scaffold()->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    }

    // Searches below the test panel only, and gives null when no button there has the name.
    QPushButton *panelButton(const char *name) const
    {
        return page->testPanel()->findChild<QPushButton *>(QString::fromLatin1(name));
    }

    FakeBackend images;
    ImageGenerationEditorPage *page = nullptr;
    std::optional<ImageGenerationConfig> saved;
};

TEST_F(ImagePageTest, PromptChipsRoundTripAndTheNegativePromptIsWideOnly)
{
    ImageGenerationConfig config;
    config.prompt = QStringLiteral("A harbour in {::COLUMN:c2}");
    open(config, true);
    auto *prompt = page->findChild<ColumnAwareInput *>(QStringLiteral("prompt"));
    ASSERT_TRUE(prompt);
    // In the field a column reference is a single placeholder character, here U+16A0. Saving turns
    // it back into {::COLUMN:c2}.
    EXPECT_EQ(prompt->controller()->text(), QStringLiteral("A harbour in ") + QChar(u'\u16A0'));
    page->findChild<QAbstractButton *>(QStringLiteral("negative_prompt"))->click();
    settle();
    ASSERT_TRUE(page->findChild<ColumnAwareInput *>(QStringLiteral("style_input")));
    save();
    EXPECT_EQ(saved->prompt, QStringLiteral("A harbour in {::COLUMN:c2}"));
    // An absent optional does not equal QString(), so this proves that switching the negative
    // prompt on stores an empty one.
    EXPECT_EQ(saved->negativePrompt, QString());

    // With a stored negative prompt the switch starts on, so the same click now turns it off, and
    // the saved value is absent rather than empty.
    config.negativePrompt = QStringLiteral("old");
    open(config, true);
    page->findChild<QAbstractButton *>(QStringLiteral("negative_prompt"))->click();
    settle();
    save();
    EXPECT_FALSE(saved->negativePrompt);

    // The narrow layout has no control for the negative prompt, yet a stored one must survive a
    // save made there.
    config.negativePrompt = QStringLiteral("blurry {::COLUMN:c1}");
    open(config, false);
    EXPECT_TRUE(page->findChild<ColumnAwareInput *>(QStringLiteral("ai_input")));
    EXPECT_FALSE(page->findChild<QAbstractButton *>(QStringLiteral("negative_prompt")));
    save();
    EXPECT_EQ(saved->negativePrompt, QStringLiteral("blurry {::COLUMN:c1}"));
}

// A stored s3 is still shown as 1280 x 768 although the chooser does not offer it.
TEST_F(ImagePageTest, SizeChooserOffersOnlyTheSquareSize)
{
    ImageGenerationConfig config;
    config.size = ImageSize::s3;
    open(config);
    EXPECT_EQ(panelButton("image_size")->text(), QStringLiteral("1280 x 768"));
    EXPECT_FALSE(page->testPanel()->findChild<ToggleSwitch *>(QStringLiteral("pro"))->isChecked());
    panelButton("image_size")->click();
    settle();
    QStringList offered;
    for (QPushButton *b : top()->findChildren<QPushButton *>())
        if (b->objectName().startsWith(QStringLiteral("size_")))
            offered << b->text();
    EXPECT_EQ(offered, QStringList{QStringLiteral("1024 x 1024")});
    top()->findChild<QPushButton *>(QStringLiteral("size_s1"))->click();
    settle();
    EXPECT_EQ(page->config().size, ImageSize::s1);
    EXPECT_EQ(panelButton("image_size")->text(), QStringLiteral("1024 x 1024"));
}

TEST_F(ImagePageTest, RunShowsTheImageAndCopiesItsUrl)
{
    images.script("GET", QStringLiteral("/u1.jpg"), reply(200, pngBytes(), "image/png", -1));
    ImageGenerationConfig config;
    config.prompt = QStringLiteral("A {::COLUMN:c1}");
    open(config);
    ImageTestPanel *panel = page->testPanel();
    EXPECT_FALSE(panelButton("copy_image_url")->isEnabled());
    track(panel->run());
    // The run can end while the picture is still loading, so the wait is for the view's state.
    ASSERT_TRUE(waitUntil([&] { return panel->imageView()->state() == RemoteImageView::State::shown; }));
    settle();
    EXPECT_FALSE(page->isLoading());
    const auto sent = backend.requests("POST", QStringLiteral("/v1/imagen"));
    ASSERT_EQ(sent.size(), 1);
    // A configuration with only a prompt sends size s1, seed 0, not pro, and an empty negative
    // text.
    EXPECT_EQ(sent[0].json(), FakeJson::parse(R"({"input": {"positive": "A foobar", "negative": ""},
                                                  "size": "s1", "seed": 0, "pro": false})"));
    ASSERT_TRUE(panelButton("copy_image_url")->isEnabled());
    panelButton("copy_image_url")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), images.url() + QStringLiteral("/u1.jpg"));
    EXPECT_EQ(panelButton("copy_image_url")->text(), QStringLiteral("URL Copied"));
    // Starting again resets the button's text at once, since "URL Copied" referred to the previous
    // run.
    auto again = track(panel->run());
    EXPECT_EQ(panelButton("copy_image_url")->text(), QStringLiteral("Copy Image URL"));
    ASSERT_TRUE(waitUntil([&] { return again->done && !page->isLoading(); }));
}

TEST_F(ImagePageTest, ErrorAnswersAndBrokenImagesRemoveTheCover)
{
    open(ImageGenerationConfig{});
    ImageTestPanel *panel = page->testPanel();
    // The image host answers 404 for the generated image.
    awaitTask(panel->run());
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(panel->imageView()->state(), RemoteImageView::State::failed);

    // This time the generation itself fails, so there is no picture to load and the view ends up
    // empty instead of failed.
    backend.script("POST", QStringLiteral("/v1/imagen"), reply(500, R"({"error": "busy"})"));
    awaitTask(panel->run());
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->testResult(), QStringLiteral("#ERROR"));
    EXPECT_EQ(panel->imageView()->state(), RemoteImageView::State::empty);
    // One dialog after two failures: the missing picture only marked the view as failed.
    EXPECT_EQ(ui.errors.size(), 1);

    session->isLoggedIn = false;
    // The earlier runs did send requests, so the log has to be emptied before it can prove that a
    // logged-out run sends none.
    backend.clearLog();
    track(panel->run());
    settle();
    EXPECT_TRUE(top()->findChild<QLabel *>(QStringLiteral("login_needed")));
    EXPECT_TRUE(backend.log().isEmpty());
}

TEST_F(ImagePageTest, AnImageThatNeverArrivesGivesUpAndRemovesTheCover)
{
    images.script("GET", QStringLiteral("/u1.jpg"), reply(0, {}, {}, 1, 0, true));
    open(ImageGenerationConfig{});
    ImageTestPanel *panel = page->testPanel();
    // Set before the run so that this load uses it. The wait below allows 3000 ms, far more than
    // the 200 ms needed here.
    panel->imageView()->setTimeout(std::chrono::milliseconds(200));
    awaitTask(panel->run());
    // The run is over but the picture is not settled, so the cover has to stay.
    EXPECT_TRUE(page->isLoading());
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 3000));
    EXPECT_EQ(panel->imageView()->state(), RemoteImageView::State::failed);
    EXPECT_FALSE(panelButton("copy_image_url")->isEnabled());
}

} // namespace
} // namespace qv::test
