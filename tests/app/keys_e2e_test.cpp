// Keys as on every desktop in the real program, wherever a click left the focus: Enter does the
// screen's default action (Save, Start, Next, Sign up, Submit) when it is enabled, Escape leaves,
// and a click never leaves the focus on Cancel. The sweep walks every dialog and page of the
// editor, the settings and the run's first page and presses both keys as each opens and after a
// click on each of its tabs and segments (e2e_keys.h); the other tests follow the flows where the
// keys went dead: a stage chosen with Tab and Space, a run driven by Return alone, a sign-up and its
// code, and the shared screens after a login. At 1080 x 720 in the light and the dark theme, and
// the sweep also in the narrow layout, where dialogs are pages.
#include "support/e2e/e2e_app.h"
#include "support/e2e/e2e_keys.h"
#include "support/e2e/e2e_steps.h"
#include "support/event_loop.h"
#include "support/fixture_files.h"
#include "support/services/fake_backend.h"
#include "support/services/fake_identity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

using qv::test::byClass;
using qv::test::byName;
using qv::test::byText;
using qv::test::E2eApp;
using qv::test::Find;
using qv::test::KeyChecks;
using qv::test::KeyScreen;
using qv::test::Match;

const QString kPipelineId = QStringLiteral("keys01");
const QString kEmail = QStringLiteral("new.user@warehouses.example.com");
const QString kPassword = QStringLiteral("Quarterly2026");

using qv::test::Window;
using qv::test::windowName;

void pause(int ms)
{
    qv::test::waitUntil([] { return false; }, ms, 20);
}

Find tab(const char *text)
{
    return byText(QString::fromLatin1(text)).ofClass(QStringLiteral("QTabBar"));
}

class KeysE2E : public testing::TestWithParam<Window> {
protected:
    void SetUp() override
    {
        if (const std::string why = E2eApp::skipReason(); !why.empty())
            GTEST_SKIP() << why;
        app = std::make_unique<E2eApp>();
    }

    bool wide() const { return GetParam().width > 1000; }

    // The sweep's pipeline (filter, sort, add column, group, a variable, three outputs) in the local
    // store with the theme, and its input file; then the start at the window's size.
    testing::AssertionResult startOnThePipeline(const char *fixture = "pipeline.json")
    {
        QJsonObject preferences;
        preferences.insert(QStringLiteral("ids"), QJsonArray{kPipelineId});
        preferences.insert(kPipelineId, QString::fromUtf8(qv::test::readFixture(
                                            QStringLiteral("app/fixtures/fit/") + QString::fromLatin1(fixture))));
        preferences.insert(QStringLiteral("themeMode"), QString::fromLatin1(GetParam().theme));
        input = app->homeDir() + QStringLiteral("/orders.csv");
        if (!qv::test::writeTestFile(app->preferencesPath(), QJsonDocument(preferences).toJson())
            || !qv::test::writeTestFile(input, qv::test::readFixture(QStringLiteral("app/fixtures/fit/orders.csv"))))
            return testing::AssertionFailure() << "cannot write the pipeline";
        return startAtSize();
    }

    testing::AssertionResult startAtSize(const QStringList &arguments = {})
    {
        if (testing::AssertionResult r = app->start(arguments); !r)
            return r;
        return app->resizeWindow(GetParam().width, GetParam().height);
    }

    // From the home page to the pipeline's editor (beside the list in the wide layout).
    testing::AssertionResult toEditor()
    {
        if (app->find(byName(QStringLiteral("pipeline_editor"))))
            return testing::AssertionSuccess();
        if (testing::AssertionResult r = app->click(byName(QStringLiteral("pipeline_name"))); !r)
            return r;
        if (!wide())
            if (testing::AssertionResult r = app->click(byName(QStringLiteral("edit_button"))); !r)
                return r;
        return app->waitFor(byName(QStringLiteral("pipeline_editor")));
    }

    // The stage's settings (from its card's action sheet when narrow), unless `shown` (a field of
    // the stage's settings) is in sight already; then a click on `field` and a wait for `page`.
    testing::AssertionResult openInStage(int index, const char *field, const char *page)
    {
        const std::optional<Match> there = app->find(byName(QString::fromLatin1(field)));
        if (!there || !there->hit)
            if (testing::AssertionResult r = openStage(index); !r)
                return r;
        if (testing::AssertionResult r = app->click(byName(QString::fromLatin1(field))); !r)
            return r;
        return app->waitFor(byName(QString::fromLatin1(page)));
    }

    // Leaves the stage's settings with Escape.
    testing::AssertionResult leaveStage()
    {
        if (testing::AssertionResult r = app->pressKey(QStringLiteral("Escape")); !r)
            return r;
        return app->waitGone(tab("Basic settings"));
    }

    // The editor's Stages tab, then the stage's settings (from its card's action sheet when narrow).
    testing::AssertionResult openStage(int index)
    {
        if (testing::AssertionResult r = toEditor(); !r)
            return r;
        if (testing::AssertionResult r = app->click(tab("Stages")); !r)
            return r;
        if (!wide()) {
            if (testing::AssertionResult r =
                    app->click(byName(QString::number(index)).ofClass(QStringLiteral("qv::StageCard")));
                !r)
                return r;
            if (testing::AssertionResult r = app->click(byName(QStringLiteral("Edit stage"))); !r)
                return r;
        } else if (testing::AssertionResult r = app->click(Find(byName(QStringLiteral("Edit stage"))).nth(index)); !r) {
            return r;
        }
        return app->waitFor(tab("Basic settings"));
    }

    // Clicks the pipeline's card action `key` (narrow: from the card's sheet; wide: on its row).
    testing::AssertionResult cardAction(const char *key)
    {
        if (!wide()) {
            if (app->find(byName(QStringLiteral("pipeline_editor"))))
                if (testing::AssertionResult r = app->click(byName(QStringLiteral("backButton"))); !r)
                    return r;
            if (testing::AssertionResult r = app->click(byName(QStringLiteral("pipeline_name"))); !r)
                return r;
        }
        return app->click(byName(QString::fromLatin1(key)));
    }

    // The stored pipeline as the program saved it last.
    QJsonObject storedPipeline() const
    {
        for (const QJsonObject &p : app->storedPipelines())
            if (p.value(QStringLiteral("id")).toString() == kPipelineId)
                return p;
        return {};
    }

    std::unique_ptr<E2eApp> app;
    QString input;
};

class KeySweep : public KeysE2E { };

TEST_P(KeySweep, EnterAndEscapeWorkOnEveryScreenAfterEachTabAndSegment)
{
    ASSERT_TRUE(startOnThePipeline());
    ASSERT_TRUE(toEditor());
    KeyChecks keys(*app);

    const char *stages[] = {"filter", "sort", "add column", "group"};
    for (int i = 0; i < 4; ++i)
        keys.sweep(KeyScreen{std::string("the ") + stages[i] + " stage's settings",
                             [this, i] { return openStage(i); }, tab("Basic settings")});

    // The filter's condition dialog and the add-column stage's formula editor, over their stages.
    const bool isWide = wide();
    KeyScreen condition{"the condition dialog",
                        [this, isWide]() -> testing::AssertionResult {
                            const Find add = isWide
                                ? byText(QStringLiteral("Add condition")).ofClass(QStringLiteral("QPushButton"))
                                : byClass(QStringLiteral("qv::FloatingAddButton"));
                            const std::optional<Match> there = app->find(tab("Basic settings"));
                            if (!there || !there->hit)
                                if (testing::AssertionResult r = openStage(0); !r)
                                    return r;
                            if (testing::AssertionResult r = app->click(add); !r)
                                return r;
                            if (!isWide)
                                if (testing::AssertionResult r = app->click(byName(QStringLiteral("Add condition"))); !r)
                                    return r;
                            return app->waitFor(byName(QStringLiteral("condition_form")));
                        },
                        byName(QStringLiteral("condition_form"))};
    keys.sweep(condition);
    ASSERT_TRUE(leaveStage());
    keys.sweep(KeyScreen{"the formula editor",
                         [this] { return openInStage(2, "formula_input_text_field", "formula_editor_page"); },
                         byName(QStringLiteral("formula_editor_page"))});
    ASSERT_TRUE(leaveStage());

    // "Add column" on the Input tab: its dialog (wide) or page, and its value type's segments.
    keys.sweep(KeyScreen{"the input column dialog",
                         [this]() -> testing::AssertionResult {
                             if (testing::AssertionResult r = toEditor(); !r)
                                 return r;
                             if (testing::AssertionResult r = app->click(tab("Input")); !r)
                                 return r;
                             if (!wide())
                                 if (testing::AssertionResult r =
                                         app->click(byClass(QStringLiteral("qv::FloatingAddButton")));
                                     !r)
                                     return r;
                             if (testing::AssertionResult r = app->click(byName(QStringLiteral("Add column"))); !r)
                                 return r;
                             return app->waitFor(byName(QStringLiteral("column_name")));
                         },
                         byName(QStringLiteral("column_name"))});

    keys.sweep(KeyScreen{"the output's settings",
                         [this]() -> testing::AssertionResult {
                             if (testing::AssertionResult r = toEditor(); !r)
                                 return r;
                             if (testing::AssertionResult r = app->click(tab("Output")); !r)
                                 return r;
                             if (testing::AssertionResult r = app->click(byName(QStringLiteral("output_tile"))); !r)
                                 return r;
                             return app->waitFor(byName(QStringLiteral("export_editor")));
                         },
                         byName(QStringLiteral("export_editor"))});

    if (!wide())
        // The editor is a page of its own: Escape goes back to the list; Enter does nothing there.
        keys.sweep(KeyScreen{"the pipeline editor", [this] { return toEditor(); },
                             byName(QStringLiteral("pipeline_editor"))});

    keys.sweep(KeyScreen{"the pipeline's details",
                         [this]() -> testing::AssertionResult {
                             if (testing::AssertionResult r = cardAction("rename_button"); !r)
                                 return r;
                             return app->waitFor(byName(QStringLiteral("pipeline_name_input")));
                         },
                         byName(QStringLiteral("pipeline_name_input"))});

    // The run's first page, after the file's path typed and Return in the file dialog: Enter goes
    // on to the column matching; back from there to the home page with Escape.
    KeyScreen range{"the run's data range page",
                    [this]() -> testing::AssertionResult {
                        if (testing::AssertionResult r = cardAction("run_button"); !r)
                            return r;
                        if (testing::AssertionResult r = app->click(byName(QStringLiteral("run_local"))); !r)
                            return r;
                        if (testing::AssertionResult r = app->waitFor(byName(QStringLiteral("fileNameEdit"))); !r)
                            return r;
                        if (testing::AssertionResult r = app->typeText(input); !r)
                            return r;
                        if (testing::AssertionResult r = app->pressKey(QStringLiteral("Return")); !r)
                            return r;
                        return app->waitFor(byName(QStringLiteral("FileRunSetupPage")));
                    },
                    byName(QStringLiteral("FileRunSetupPage"))};
    range.afterEnter = byName(QStringLiteral("ColumnMatchingPage"));
    range.backFromEnter = [this, &range]() -> testing::AssertionResult {
        if (testing::AssertionResult r = app->pressKey(QStringLiteral("Escape")); !r)
            return r;
        if (testing::AssertionResult r = app->waitGone(byName(QStringLiteral("ColumnMatchingPage"))); !r)
            return r;
        if (testing::AssertionResult r = app->pressKey(QStringLiteral("Escape")); !r)
            return r;
        return app->waitGone(range.shown);
    };
    keys.sweep(range);

    // The column matching and the variables, the wizard's next pages; back home with Escape.
    const auto toRange = range.open;
    const auto escapeUntilGone = [this](std::initializer_list<const char *> pages) -> testing::AssertionResult {
        for (const char *page : pages) {
            if (testing::AssertionResult r = app->pressKey(QStringLiteral("Escape")); !r)
                return r;
            if (testing::AssertionResult r = app->waitGone(byName(QString::fromLatin1(page))); !r)
                return r;
        }
        return testing::AssertionSuccess();
    };
    const auto returnTo = [this](const char *page) -> testing::AssertionResult {
        if (testing::AssertionResult r = app->pressKey(QStringLiteral("Return")); !r)
            return r;
        return app->waitUntil(std::string("the page ") + page, [&] {
            const std::optional<Match> m = app->find(byName(QString::fromLatin1(page)));
            return m && m->hit;
        });
    };
    KeyScreen matching{"the column matching",
                       [this, toRange, returnTo]() -> testing::AssertionResult {
                           const std::optional<Match> there = app->find(byName(QStringLiteral("FileRunSetupPage")));
                           if (!there || !there->hit)
                               if (testing::AssertionResult r = toRange(); !r)
                                   return r;
                           return returnTo("ColumnMatchingPage");
                       },
                       byName(QStringLiteral("ColumnMatchingPage"))};
    matching.afterEnter = byName(QStringLiteral("VariableInputPage"));
    matching.backFromEnter = [escapeUntilGone] { return escapeUntilGone({"VariableInputPage", "ColumnMatchingPage"}); };
    keys.sweep(matching);
    ASSERT_TRUE(escapeUntilGone({"FileRunSetupPage"}));

    // The settings: their appearance's segments change the theme, which the sweep leaves alone.
    KeyScreen settings{"the settings",
                       [this]() -> testing::AssertionResult {
                           if (!wide() && app->find(byName(QStringLiteral("pipeline_editor"))))
                               if (testing::AssertionResult r = app->click(byName(QStringLiteral("backButton"))); !r)
                                   return r;
                           if (testing::AssertionResult r = app->click(byName(QStringLiteral("settings_button"))); !r)
                               return r;
                           return app->waitFor(byName(QStringLiteral("settingsPage")));
                       },
                       byName(QStringLiteral("settingsPage"))};
    settings.leaveAlone = {QString()};
    keys.sweep(settings);

    std::cout << "the keys were checked " << keys.presses() << " times over " << keys.screens() << " screens at "
              << windowName(GetParam()) << "\n";
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

TEST_P(KeySweep, EnterAndEscapeWorkOnTheValueSourceAndAccountScreens)
{
    qv::test::FakeBackend backend;
    qv::test::FakeIdentity identity;
    app->setEnv(QStringLiteral("QV_BACKEND_URL"), backend.url());
    app->setEnv(QStringLiteral("QV_IDENTITY_URL"), identity.url());
    ASSERT_TRUE(startOnThePipeline("services.json"));
    KeyChecks keys(*app);
    // A web service's column and the assistant's, each with its test tab; the assistant's page
    // has its kind's and its prompts' segments.
    keys.sweep(KeyScreen{"the web service's settings",
                         [this] { return openInStage(0, "webhook_input_text_field", "webhook_config_page"); },
                         byName(QStringLiteral("webhook_config_page"))});
    ASSERT_TRUE(leaveStage());
    keys.sweep(KeyScreen{"the assistant's settings",
                         [this] { return openInStage(1, "ai_input_text_field", "text_generation_editor_page"); },
                         byName(QStringLiteral("text_generation_editor_page"))});
    ASSERT_TRUE(leaveStage());
    if (!wide()) {
        ASSERT_TRUE(app->click(byName(QStringLiteral("backButton"))));
    }

    // The account screens over the settings' demos: the gallery, a demo, its login and the
    // sign-up. Return on an empty login or sign-up runs it, which asks for the fields: they stay.
    const auto toSettings = [this]() -> testing::AssertionResult {
        if (app->find(byName(QStringLiteral("settingsPage"))))
            return testing::AssertionSuccess();
        if (testing::AssertionResult r = app->click(byName(QStringLiteral("settings_button"))); !r)
            return r;
        return app->waitFor(byName(QStringLiteral("settingsPage")));
    };
    const auto toGallery = [this, toSettings]() -> testing::AssertionResult {
        if (app->find(byName(QStringLiteral("demo_card_0"))))
            return testing::AssertionSuccess();
        if (testing::AssertionResult r = toSettings(); !r)
            return r;
        if (testing::AssertionResult r = app->click(byName(QStringLiteral("settings_live_demos"))); !r)
            return r;
        return app->waitFor(byName(QStringLiteral("demo_card_0")));
    };
    const auto toDemo = [this, toGallery]() -> testing::AssertionResult {
        if (app->find(byName(QStringLiteral("shared_log_in"))))
            return testing::AssertionSuccess();
        if (testing::AssertionResult r = toGallery(); !r)
            return r;
        if (testing::AssertionResult r = app->click(byName(QStringLiteral("demo_card_0"))); !r)
            return r;
        return app->waitFor(byName(QStringLiteral("shared_log_in")));
    };
    const auto toLogin = [this, toDemo]() -> testing::AssertionResult {
        if (app->find(byName(QStringLiteral("login_username"))))
            return testing::AssertionSuccess();
        if (testing::AssertionResult r = toDemo(); !r)
            return r;
        if (testing::AssertionResult r = app->click(byName(QStringLiteral("shared_log_in"))); !r)
            return r;
        return app->waitFor(byName(QStringLiteral("login_username")));
    };
    KeyScreen signUp{"the sign-up",
                     [this, toLogin]() -> testing::AssertionResult {
                         if (testing::AssertionResult r = toLogin(); !r)
                             return r;
                         if (testing::AssertionResult r = app->click(byName(QStringLiteral("login_sign_up"))); !r)
                             return r;
                         return app->waitFor(byName(QStringLiteral("sign_up_email")));
                     },
                     byName(QStringLiteral("sign_up_email"))};
    signUp.enterStays = true;
    KeyScreen login{"the login", toLogin, byName(QStringLiteral("login_username"))};
    login.enterStays = true;
    // Each opened afresh from the one below it.
    keys.sweep(KeyScreen{"the demos' gallery", toGallery, byName(QStringLiteral("demo_card_0"))});
    keys.sweep(KeyScreen{"the demo", toDemo, byName(QStringLiteral("shared_log_in"))});
    keys.sweep(login);
    keys.sweep(signUp);
    std::cout << "the keys were checked " << keys.presses() << " times over " << keys.screens() << " screens at "
              << windowName(GetParam()) << "\n";
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// The stage dialog's tabs: after a click on either, Return saves the stage (the Save it shows
// enabled) and Escape leaves it unsaved.
TEST_P(KeysE2E, TheStageDialogTakesEnterAndEscapeAfterAClickOnItsTabs)
{
    ASSERT_TRUE(startOnThePipeline());
    const auto storedName = [&] {
        return storedPipeline().value(QStringLiteral("stages")).toArray().at(1).toObject().value(QStringLiteral("name")).toString();
    };
    const QString original = storedName();
    for (const char *clicked : {"Stage settings", "Basic settings"}) {
        SCOPED_TRACE(clicked);
        for (const char *key : {"Escape", "Return"}) {
            SCOPED_TRACE(key);
            const bool saves = QLatin1String(key) == QLatin1String("Return");
            const QString before = storedName();
            const QString typed = QStringLiteral("Sorted %1 %2").arg(QString::fromLatin1(clicked), QString::fromLatin1(key));
            // The name on "Basic settings", then a click on "Stage settings" (and back).
            ASSERT_TRUE(openStage(1));
            ASSERT_TRUE(app->click(tab("Basic settings")));
            ASSERT_TRUE(app->fillField(byName(QStringLiteral("stage_name_input")), typed));
            ASSERT_TRUE(app->click(tab("Stage settings")));
            if (QLatin1String(clicked) == QLatin1String("Basic settings")) {
                ASSERT_TRUE(app->click(tab(clicked)));
            }
            ASSERT_TRUE(app->waitUntil(std::string("the tab \"") + clicked + "\" to be current", [&] {
                const std::optional<Match> t = app->find(tab(clicked));
                return t && t->checked;
            }));
            pause(300);
            app->screenshot(QStringLiteral("tab-clicked"));
            ASSERT_TRUE(app->pressKey(QString::fromLatin1(key)));
            ASSERT_TRUE(app->waitGone(tab("Basic settings"), KeyChecks::kKeyMs)) << key << " after a click on the tab";
            if (saves)
                EXPECT_TRUE(app->waitUntil("the stage's new name to be stored", [&] { return storedName() == typed; }));
            else {
                pause(KeyChecks::kStaysMs);
                EXPECT_EQ(storedName(), before) << "Escape saved the stage";
            }
        }
    }
    EXPECT_NE(storedName(), original);
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// A stage added with the keyboard alone once its name is typed: Tab to the type's tile, Space or
// Return picks it, and Return saves the stage.
TEST_P(KeysE2E, AStageTypeChosenWithTheKeyboardIsSavedWithEnter)
{
    ASSERT_TRUE(startOnThePipeline());
    ASSERT_TRUE(toEditor());
    const qsizetype stagesBefore = storedPipeline().value(QStringLiteral("stages")).toArray().size();
    for (const char *pick : {"Return", "space"}) {
        SCOPED_TRACE(pick);
        const QString name = QStringLiteral("Keyed ") + QString::fromLatin1(pick);
        ASSERT_TRUE(app->click(tab("Stages")));
        ASSERT_TRUE(app->click(byName(QStringLiteral("Add stage"))));
        ASSERT_TRUE(app->fillField(byName(QStringLiteral("stage_name_input")), name));
        ASSERT_TRUE(app->click(byName(QStringLiteral("select_stage_type"))));
        ASSERT_TRUE(app->waitFor(byName(QStringLiteral("stage_type_selector"))));
        // Filter, then Sort.
        ASSERT_TRUE(app->pressKey(QStringLiteral("Tab")));
        ASSERT_TRUE(app->pressKey(QStringLiteral("Tab")));
        ASSERT_TRUE(app->waitUntil("the Sort tile to take the focus", [&] {
            const std::optional<Match> tile = app->find(byName(QStringLiteral("stage_type_tile")).withText(QStringLiteral("Sort")));
            return tile && tile->focused;
        }));
        ASSERT_TRUE(app->pressKey(QString::fromLatin1(pick)));
        ASSERT_TRUE(app->waitGone(byName(QStringLiteral("stage_type_selector")), KeyChecks::kKeyMs))
            << pick << " did not pick the focused tile";
        ASSERT_TRUE(app->waitUntil("the \"Stage settings\" tab to be current", [&] {
            const std::optional<Match> t = app->find(tab("Stage settings"));
            return t && t->checked;
        }));
        app->screenshot(QStringLiteral("type-chosen"));
        ASSERT_TRUE(app->pressKey(QStringLiteral("Return")));
        ASSERT_TRUE(app->waitGone(tab("Stage settings"), KeyChecks::kKeyMs)) << "Return did not save the stage";
        ASSERT_TRUE(app->waitUntil("the stage to be stored", [&] {
            const QJsonArray stages = storedPipeline().value(QStringLiteral("stages")).toArray();
            return !stages.isEmpty() && stages.last().toObject().value(QStringLiteral("name")).toString() == name;
        }));
        const QJsonArray stages = storedPipeline().value(QStringLiteral("stages")).toArray();
        EXPECT_EQ(stages.last().toObject().value(QStringLiteral("type")).toString(), QStringLiteral("sort"));
    }
    EXPECT_EQ(storedPipeline().value(QStringLiteral("stages")).toArray().size(), stagesBefore + 2);
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// A click on the add-column stage's "Formula" segment keeps the focus off Cancel: Return then
// saves the stage, never throws it away.
TEST_P(KeysE2E, AClickOnASegmentLeavesEnterToSave)
{
    ASSERT_TRUE(startOnThePipeline());
    ASSERT_TRUE(toEditor());
    const QString name = QStringLiteral("Dozens again");
    ASSERT_TRUE(qv::test::startStage(*app, name, QStringLiteral("Add Column")));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("column_name")), QStringLiteral("Twice")));
    // A text column's value types: Text, Formula, AI.
    ASSERT_TRUE(app->clickAt(byName(QStringLiteral("value_type")), QPointF(0.5, 0.5)));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("formula_input_text_field"))));
    pause(500);
    KeyChecks keys(*app);
    EXPECT_TRUE(keys.noButtonFocused("a click on the \"Formula\" segment"));
    const std::optional<Match> save = app->find(byName(QStringLiteral("saveButton")));
    ASSERT_TRUE(save);
    app->screenshot(QStringLiteral("formula-clicked"));
    ASSERT_TRUE(app->pressKey(QStringLiteral("Return")));
    if (save->enabled) {
        ASSERT_TRUE(app->waitGone(tab("Stage settings"), KeyChecks::kKeyMs));
        ASSERT_TRUE(app->waitUntil("the stage to be stored", [&] {
            const QJsonArray stages = storedPipeline().value(QStringLiteral("stages")).toArray();
            return !stages.isEmpty() && stages.last().toObject().value(QStringLiteral("name")).toString() == name;
        }));
    } else {
        pause(KeyChecks::kStaysMs);
        EXPECT_TRUE(app->find(tab("Stage settings"))) << "Return threw the new stage away";
    }
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// A run driven by Return alone from the file dialog on: the data range, the columns, the
// variables, Start and, once it ran, Next.
TEST_P(KeysE2E, ARunGoesOnWithEnterOnEveryStep)
{
    ASSERT_TRUE(startOnThePipeline());
    const Find range = byName(QStringLiteral("FileRunSetupPage"));
    const auto toRange = [&]() -> testing::AssertionResult {
        if (testing::AssertionResult r = cardAction("run_button"); !r)
            return r;
        if (testing::AssertionResult r = app->click(byName(QStringLiteral("run_local"))); !r)
            return r;
        if (testing::AssertionResult r = app->waitFor(byName(QStringLiteral("fileNameEdit"))); !r)
            return r;
        if (testing::AssertionResult r = app->typeText(input); !r)
            return r;
        if (testing::AssertionResult r = app->pressKey(QStringLiteral("Return")); !r)
            return r;
        return app->waitFor(range);
    };
    // Escape leaves the data range page that the closed file dialog left behind.
    ASSERT_TRUE(toRange());
    pause(300);
    ASSERT_TRUE(app->pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(app->waitGone(range, KeyChecks::kKeyMs)) << "Escape on the data range page";
    ASSERT_TRUE(toRange());
    pause(300);
    const auto returnLeadsTo = [&](const char *next, int timeoutMs = KeyChecks::kKeyMs) -> testing::AssertionResult {
        app->screenshot(QStringLiteral("before-return"));
        if (testing::AssertionResult r = app->pressKey(QStringLiteral("Return")); !r)
            return r;
        return app->waitUntil(std::string("Return to lead to ") + next, [&] {
            const std::optional<Match> m = app->find(byName(QString::fromLatin1(next)));
            return m && m->hit;
        }, timeoutMs);
    };
    ASSERT_TRUE(returnLeadsTo("ColumnMatchingPage"));
    ASSERT_TRUE(returnLeadsTo("VariableInputPage"));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("variable_min")), QStringLiteral("3")));
    ASSERT_TRUE(returnLeadsTo("startButton"));
    ASSERT_TRUE(returnLeadsTo("nextButton", 2 * E2eApp::kWaitMs));
    ASSERT_TRUE(returnLeadsTo("viewOutput0"));
    app->screenshot(QStringLiteral("outputs"));
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// On the services' fakes: the demo's shared pipeline (a dialog over the gallery) and the gallery
// leave with Escape before and after a login; the sign-up sends its request on Return with its
// three fields valid, and the verification dialog submits the six digits on Return.
TEST_P(KeysE2E, TheSharedScreensTheSignUpAndItsCodeTakeTheKeys)
{
    qv::test::FakeBackend backend;
    qv::test::FakeIdentity identity;
    identity.addAccount(QStringLiteral("known@warehouses.example.com"), kPassword, true);
    identity.onSessionIssued = [&backend](const QString &token, const QString &email) {
        backend.tokenEmails.insert(token, email);
    };
    app->setEnv(QStringLiteral("QV_BACKEND_URL"), backend.url());
    app->setEnv(QStringLiteral("QV_IDENTITY_URL"), identity.url());
    ASSERT_TRUE(qv::test::writeTestFile(
        app->preferencesPath(),
        QJsonDocument(QJsonObject{{QStringLiteral("themeMode"), QString::fromLatin1(GetParam().theme)}}).toJson()));
    ASSERT_TRUE(startAtSize());
    const Find gallery = byName(QStringLiteral("demo_card_0"));
    const Find demo = byName(QStringLiteral("shared_pipeline_name"));
    const auto openDemo = [&]() -> testing::AssertionResult {
        if (!app->find(gallery))
            if (testing::AssertionResult r = app->click(byName(QStringLiteral("landing_gallery"))); !r)
                return r;
        if (testing::AssertionResult r = app->click(gallery); !r)
            return r;
        return app->waitFor(demo);
    };
    const auto escapeLeaves = [&](const Find &gone, const char *what) -> testing::AssertionResult {
        app->screenshot(QStringLiteral("before-escape"));
        if (testing::AssertionResult r = app->pressKey(QStringLiteral("Escape")); !r)
            return r;
        if (testing::AssertionResult r = app->waitGone(gone, KeyChecks::kKeyMs); !r)
            return r << " (Escape on " << what << ")";
        return testing::AssertionSuccess();
    };
    ASSERT_TRUE(openDemo());
    ASSERT_TRUE(escapeLeaves(demo, "the demo"));
    ASSERT_TRUE(escapeLeaves(gallery, "the gallery"));

    // The sign-up, from the demo's login.
    ASSERT_TRUE(openDemo());
    ASSERT_TRUE(app->click(byName(QStringLiteral("shared_log_in"))));
    ASSERT_TRUE(app->click(byName(QStringLiteral("login_sign_up"))));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("sign_up_email")), kEmail));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("sign_up_password")), kPassword));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("sign_up_repeat_password")), kPassword));
    app->screenshot(QStringLiteral("sign-up-filled"));
    ASSERT_TRUE(app->pressKey(QStringLiteral("Return")));
    ASSERT_TRUE(app->waitUntil("the sign-up's request", [&] { return identity.account(kEmail) != nullptr; },
                               KeyChecks::kKeyMs))
        << "Return with the three fields valid sent no request";
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("verification_code"))));
    ASSERT_TRUE(app->waitUntil("the mailed code", [&] { return !identity.outbox.isEmpty(); }));
    const QString code = identity.outbox.last().code;
    ASSERT_TRUE(app->click(byName(QStringLiteral("verification_code"))));
    ASSERT_TRUE(app->typeText(code));
    ASSERT_TRUE(app->waitUntil("Submit to be enabled", [&] {
        const std::optional<Match> submit = app->find(byName(QStringLiteral("verification_submit")));
        return submit && submit->enabled;
    }));
    app->screenshot(QStringLiteral("code-typed"));
    ASSERT_TRUE(app->pressKey(QStringLiteral("Return")));
    ASSERT_TRUE(app->waitGone(byName(QStringLiteral("verification_code")), KeyChecks::kKeyMs))
        << "Return did not submit the code";
    ASSERT_TRUE(app->waitUntil("the account to be verified", [&] {
        const qv::test::FakeIdentity::Account *account = identity.account(kEmail);
        return account && account->verified;
    }));

    // Logged in (or back at the login when the sign-up gave no session): the demo and the gallery
    // still leave with Escape.
    if (app->appears(byName(QStringLiteral("login_username")), 2000)) {
        ASSERT_TRUE(app->fillField(byName(QStringLiteral("login_username")), kEmail));
        ASSERT_TRUE(app->fillField(byName(QStringLiteral("login_password")), kPassword));
        ASSERT_TRUE(app->pressKey(QStringLiteral("Return")));
    }
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("shared_account_email"))));
    app->screenshot(QStringLiteral("logged-in"));
    ASSERT_TRUE(escapeLeaves(demo, "the demo after the login"));
    ASSERT_TRUE(escapeLeaves(gallery, "the gallery after the login"));
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

INSTANTIATE_TEST_SUITE_P(Windows, KeysE2E,
                         testing::Values(Window{1080, 720, "light"}, Window{1080, 720, "dark"}),
                         [](const testing::TestParamInfo<Window> &info) { return windowName(info.param); });
INSTANTIATE_TEST_SUITE_P(Windows, KeySweep,
                         testing::Values(Window{1080, 720, "light"}, Window{1080, 720, "dark"},
                                         Window{800, 600, "light"}),
                         [](const testing::TestParamInfo<Window> &info) { return windowName(info.param); });

} // namespace
