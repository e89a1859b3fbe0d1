// Controls in the real program do only what the person does to them: the wheel scrolls the page
// over drop-downs without changing them, names show "&" as typed, a theme change keeps the open
// screens, and the first argument can open a shared pipeline.
#include "app/root_app.h"
#include "support/e2e/e2e_checks.h"
#include "support/e2e/e2e_steps.h"
#include "support/fixture_files.h"
#include "sweep_fixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <map>

namespace {

using qv::test::byClass;
using qv::test::byName;
using qv::test::byText;
using qv::test::byTextContaining;
using qv::test::ControlChecks;
using qv::test::E2eApp;
using qv::test::Find;
using qv::test::Match;

// The run flow's pipeline in the local store, its book's "Big" sheet named "r&b", and its input
// file in the home folder; returns the file's path.
QString prepareRunFlow(E2eApp &app)
{
    const QString id = QStringLiteral("flow01");
    QString document = QString::fromUtf8(qv::test::readFixture(QStringLiteral("runtime/ui/fixtures/run_flow/pipeline.json")));
    document.replace(QStringLiteral("\"sheetName\": \"Big\""), QStringLiteral("\"sheetName\": \"r&b\""));
    QJsonObject preferences;
    preferences.insert(QStringLiteral("ids"), QJsonArray{id});
    preferences.insert(id, document);
    EXPECT_TRUE(qv::test::writeTestFile(app.preferencesPath(), QJsonDocument(preferences).toJson()));
    const QString input = app.homeDir() + QStringLiteral("/orders.csv");
    EXPECT_TRUE(
        qv::test::writeTestFile(input, qv::test::readFixture(QStringLiteral("runtime/ui/fixtures/run_flow/orders.csv"))));
    return input;
}

// Lets the program take in what was done for `ms` milliseconds.
void pause(E2eApp &app, int ms)
{
    QElapsedTimer moment;
    moment.start();
    EXPECT_TRUE(app.waitUntil("a moment", [&] { return moment.elapsed() > ms; }));
}

// Every drop-down of the window in tree order, shown or not, with the text it shows.
std::vector<Match> dropDowns(E2eApp &app)
{
    return app.findAll(byClass(QStringLiteral("QComboBox")));
}

// The sweep's pipeline (filter, sort, add column, group, a variable, three outputs; its names with
// an "&", see sweep_fixture.h) with a date format's own text "R&D" added, stored with the theme
// before the start.
void prepareSweep(E2eApp &app, const QString &theme)
{
    QString document = QString::fromUtf8(qv::test::readFixture(QStringLiteral("app/fixtures/fit/pipeline.json")));
    const QString format = QStringLiteral("\"format\": \"{::yyyy}-{::MM}-{::dd}\"");
    EXPECT_TRUE(document.contains(format));
    document.replace(format, QStringLiteral("\"format\": \"{::yyyy}-{::MM}-{::dd} R&D\""));
    const QString id = QStringLiteral("sweep01");
    QJsonObject preferences;
    preferences.insert(QStringLiteral("ids"), QJsonArray{id});
    preferences.insert(id, document);
    preferences.insert(QStringLiteral("themeMode"), theme);
    EXPECT_TRUE(qv::test::writeTestFile(app.preferencesPath(), QJsonDocument(preferences).toJson()));
}

TEST(WindowControlsE2E, TheWheelScrollsTheColumnMatcherOverItsDropDownsAndASheetNameShowsAsTyped)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;
    const QString input = prepareRunFlow(app);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.resizeWindow(800, 600));
    ASSERT_TRUE(qv::test::runWithLocalFile(app, QStringLiteral("orders"), input));
    ASSERT_TRUE(app.click(byName(QStringLiteral("saveButton"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("ColumnMatchingPage"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("invalid_data_handling"))));
    app.screenshot("matcher-top");

    // The wheel turns over each drop-down of the page in turn, top to bottom, until the page
    // cannot move further: none changes its choice or takes the focus, and the page moves.
    const std::vector<Match> before = dropDowns(app);
    const auto cardTop = [&] {
        const std::optional<Match> card = app.find(byName(QStringLiteral("column_card_name")));
        return card ? card->rect.y() : INT_MIN;
    };
    const int startTop = cardTop();
    std::map<size_t, int> turned; // drop-down (tree order) -> notches over it
    for (int round = 0; round < 40; ++round) {
        const std::vector<Match> now = dropDowns(app);
        ASSERT_EQ(now.size(), before.size());
        size_t over = now.size();
        for (size_t i = 0; i < now.size() && over == now.size(); ++i)
            if (now[i].visible && now[i].hit && !turned.count(i))
                over = i;
        // Each one in sight was turned over: go on over the lowest of them.
        const bool again = over == now.size();
        for (size_t i = now.size(); again && i-- > 0 && over == now.size();)
            if (now[i].visible && now[i].hit)
                over = i;
        ASSERT_LT(over, now.size()) << "no drop-down in sight";
        const int top = cardTop();
        ASSERT_TRUE(app.wheel(now[over].rect.center(), -1));
        ++turned[over];
        pause(app, 400);
        const std::vector<Match> after = dropDowns(app);
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].text, before[i].text) << "drop-down " << i << " (" << after[i].name.toStdString()
                                                      << ") changed under the wheel";
            EXPECT_FALSE(after[i].focused) << "drop-down " << i << " took the focus from the wheel";
        }
        if (testing::Test::HasFailure()) {
            app.screenshot("changed-under-the-wheel");
            return;
        }
        if (again && cardTop() == top)
            break; // the bottom
    }
    int handlings = 0;
    for (const auto &[index, notches] : turned)
        handlings += before[index].name == QLatin1String("invalid_data_handling");
    EXPECT_EQ(handlings, 2) << "the wheel did not pass over both invalid data handlings";
    EXPECT_LT(cardTop(), startTop) << "the page did not scroll";
    app.screenshot("matcher-scrolled");

    // On to the run and the book's sheet choice: "r&b" as the sheet was named.
    ASSERT_TRUE(app.click(byName(QStringLiteral("saveButton"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("VariableInputPage"))));
    ASSERT_TRUE(app.fillField(byName(QStringLiteral("variable_min")), QStringLiteral("3")));
    ASSERT_TRUE(app.click(byName(QStringLiteral("saveButton"))));
    ASSERT_TRUE(app.click(byName(QStringLiteral("startButton"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("nextButton")), E2eApp::kWaitMs * 2));
    ASSERT_TRUE(app.click(byName(QStringLiteral("nextButton"))));
    ASSERT_TRUE(app.click(byName(QStringLiteral("viewOutput1"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("sheet_choice"))));
    app.screenshot("sheet-choice");
    ASSERT_TRUE(app.click(byName(QStringLiteral("sheet_0")).withText(QStringLiteral("r&b"))));
    ASSERT_TRUE(app.waitFor(byTextContaining(QStringLiteral("Results: 3 rows, columns Name, Qty, Day"))));
    app.screenshot("sheet-shown");
    ASSERT_EQ(app.closeWindow(), 0) << app.output();
}

TEST(WindowControlsE2E, AThemeChosenInSettingsKeepsSettingsAndTheEditorBehindIt)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;
    prepareRunFlow(app);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.resizeWindow(1080, 720));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("pipeline_editor"))));
    ASSERT_TRUE(app.click(byText(QStringLiteral("Stages")).ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app.click(byName(QStringLiteral("settings_button"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("settings_appearance"))));
    app.screenshot("settings-dark");

    // Light, Dark, Auto: one segment each.
    struct Step {
        double at;
        const char *stored;
    };
    for (const Step &step : {Step{1.0 / 6, "light"}, Step{5.0 / 6, "system"}, Step{0.5, "dark"}}) {
        SCOPED_TRACE(step.stored);
        ASSERT_TRUE(app.clickAt(byName(QStringLiteral("settings_appearance")), QPointF(step.at, 0.5)));
        ASSERT_TRUE(app.waitUntil(std::string("themeMode ") + step.stored, [&] {
            return app.preferences().value(QStringLiteral("themeMode")).toString() == QLatin1String(step.stored);
        }));
        // Give a rebuild the time to happen, then look: the same screens stay.
        pause(app, 1500);
        app.screenshot(QStringLiteral("settings-") + QLatin1String(step.stored));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("settings_appearance")), 2000)) << "Settings closed";
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("pipeline_editor")), 2000)) << "the editor behind went";
        EXPECT_TRUE(app.find(byText(QStringLiteral("Stages")).ofClass(QStringLiteral("QTabBar"))));
        EXPECT_TRUE(app.find(byName(QStringLiteral("stage_name"))).has_value()) << "the editor left its Stages tab";
    }
    ASSERT_EQ(app.closeWindow(), 0) << app.output();
}

TEST(WindowControlsE2E, TheSweepsScreensTakeTheWheelThemeAndAmpersandsAsThePersonDoes)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;
    prepareSweep(app, QStringLiteral("light"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.resizeWindow(1080, 720));
    ControlChecks checks(app, qv::test::sweepTypedNames() + QStringList{QStringLiteral("15 R&D")});
    checks.schemes(qv::homeScheme(qv::Brightness::Light), qv::homeScheme(qv::Brightness::Dark));
    const auto look = [&](const char *screen) {
        app.screenshot(QString::fromLatin1(screen));
        checks.check(screen);
    };

    // Leaves the topmost screen without saving: its Cancel or back arrow, or Escape for a dialog.
    const auto leave = [&](const Find &gone) -> testing::AssertionResult {
        const std::optional<Match> cancel = app.find(byName(QStringLiteral("cancelButton")));
        const std::optional<Match> back = app.find(byName(QStringLiteral("backButton")));
        testing::AssertionResult r = cancel && cancel->hit ? app.click(byName(QStringLiteral("cancelButton")))
                                     : back && back->hit   ? app.click(byName(QStringLiteral("backButton")))
                                                           : app.pressKey(QStringLiteral("Escape"));
        return r ? app.waitGone(gone) : r;
    };
    const auto openStage = [&](int index, const char *editor) -> testing::AssertionResult {
        if (testing::AssertionResult r = app.click(Find(byName(QStringLiteral("Edit stage"))).nth(index)); !r)
            return r;
        if (testing::AssertionResult r = app.waitFor(byText(QStringLiteral("Basic settings")).ofClass(QStringLiteral("QTabBar"))); !r)
            return r;
        if (testing::AssertionResult r = app.click(byText(QStringLiteral("Stage settings")).ofClass(QStringLiteral("QTabBar"))); !r)
            return r;
        return app.waitFor(byName(QString::fromLatin1(editor)));
    };
    // The editor's tabs and the stages' and output's screens, checked on each.
    const auto walk = [&] {
        ASSERT_TRUE(app.click(byText(QStringLiteral("Input")).ofClass(QStringLiteral("QTabBar"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("input_segment"))));
        look("editor-input");
        ASSERT_TRUE(app.click(byText(QStringLiteral("Stages")).ofClass(QStringLiteral("QTabBar"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("stage_name")).withText(QStringLiteral("Per n&ame"))));
        look("editor-stages");
        ASSERT_TRUE(openStage(0, "condition_group_editor"));
        look("stage-filter");
        ASSERT_TRUE(app.click(byText(QStringLiteral("Add condition")).ofClass(QStringLiteral("QPushButton"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("condition_form"))));
        ASSERT_TRUE(app.choose(byName(QStringLiteral("column_picker_menu")), QStringLiteral("Q&ty")));
        look("condition-dialog");
        ASSERT_TRUE(leave(byName(QStringLiteral("condition_form"))));
        ASSERT_TRUE(leave(byName(QStringLiteral("condition_group_editor"))));
        ASSERT_TRUE(openStage(1, "sort_editor"));
        look("sort_editor");
        ASSERT_TRUE(leave(byName(QStringLiteral("sort_editor"))));
        // The formula editor's palette names the columns.
        ASSERT_TRUE(openStage(2, "value_type_editor"));
        look("value_type_editor");
        ASSERT_TRUE(app.click(byName(QStringLiteral("formula_input_text_field"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("formula_editor_page"))));
        look("formula-editor");
        ASSERT_TRUE(leave(byName(QStringLiteral("formula_editor_page"))));
        ASSERT_TRUE(leave(byName(QStringLiteral("value_type_editor"))));
        // The columns to group by are a list of buttons named after the columns.
        ASSERT_TRUE(openStage(3, "group_editor"));
        look("group_editor");
        ASSERT_TRUE(app.click(byText(QStringLiteral("Add group column")).ofClass(QStringLiteral("QPushButton"))));
        ASSERT_TRUE(app.waitFor(byText(QStringLiteral("Q&ty")).ofClass(QStringLiteral("QPushButton"))));
        look("group-column-list");
        ASSERT_TRUE(leave(byText(QStringLiteral("Q&ty")).ofClass(QStringLiteral("QPushButton"))));
        ASSERT_TRUE(leave(byName(QStringLiteral("group_editor"))));
        ASSERT_TRUE(app.click(byText(QStringLiteral("Output")).ofClass(QStringLiteral("QTabBar"))));
        ASSERT_TRUE(app.click(byName(QStringLiteral("output_tile"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("export_editor"))));
        look("output-editor");
        ASSERT_TRUE(leave(byName(QStringLiteral("export_editor"))));
        ASSERT_TRUE(app.click(byName(QStringLiteral("rename_button"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("pipeline_name_input"))));
        look("pipeline-settings");
        ASSERT_TRUE(leave(byName(QStringLiteral("pipeline_name_input"))));
    };

    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("pipeline_editor"))));
    look("home");
    walk();
    if (testing::Test::HasFatalFailure())
        return;

    // Dark from Settings over the editor on its Output tab: both stay as they were, and nothing
    // keeps a light colour.
    ASSERT_TRUE(app.click(byName(QStringLiteral("settings_button"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("settings_appearance"))));
    look("settings");
    checks.changing(qv::homeScheme(qv::Brightness::Dark));
    ASSERT_TRUE(app.clickAt(byName(QStringLiteral("settings_appearance")), QPointF(0.5, 0.5)));
    ASSERT_TRUE(app.waitUntil("themeMode dark", [&] {
        return app.preferences().value(QStringLiteral("themeMode")).toString() == QLatin1String("dark");
    }));
    pause(app, 1000);
    ASSERT_TRUE(app.find(byName(QStringLiteral("settings_appearance")))) << "Settings closed";
    const std::optional<Match> outputTab = app.find(byText(QStringLiteral("Output")).ofClass(QStringLiteral("QTabBar")));
    ASSERT_TRUE(outputTab) << "the editor behind went";
    EXPECT_TRUE(outputTab->checked) << "the editor left its Output tab";
    look("settings-dark");
    ASSERT_TRUE(leave(byName(QStringLiteral("settings_appearance"))));

    // The same screens again, in the dark theme.
    walk();
    EXPECT_EQ(checks.screens(), 25);
    std::cout << "the controls' checks took " << checks.elapsedMs() / 1000.0 << " s\n";
    // The checks had something to look at.
    EXPECT_GT(checks.wheeled(), 0);
    EXPECT_GT(checks.coloured(), 0);
    EXPECT_TRUE(checks.namesSeen().count(QStringLiteral("15 R&D"))) << "no control showed a text with an \"&\"";
    ASSERT_EQ(app.closeWindow(), 0) << app.output();
}

TEST(WindowControlsE2E, TheFirstArgumentOpensASharedPipelineOnlyInItsForms)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;
    // Nothing answers there: the shared page shows, then its failure.
    app.setEnv(QStringLiteral("QV_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    app.setEnv(QStringLiteral("QV_SHARE_URL"), QStringLiteral("https://share.quorvellan.example"));
    struct Case {
        const char *argument;
        bool shared;
    };
    const Case cases[] = {
        {"share/abcde", true},
        {"https://share.quorvellan.example/share/abcde", true},
        {"https://elsewhere.example/share/abcde", false},
        {"orders.csv", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        ASSERT_TRUE(app.start({QString::fromLatin1(c.argument)}));
        if (c.shared) {
            ASSERT_TRUE(app.waitFor(byName(QStringLiteral("sharedPipelinePage"))));
        } else {
            ASSERT_TRUE(app.waitFor(byText(QStringLiteral("Create a New Pipeline"))));
            EXPECT_FALSE(app.find(byName(QStringLiteral("sharedPipelinePage"))));
        }
        app.screenshot(QString::fromLatin1(c.shared ? "shared" : "normal"));
        ASSERT_EQ(app.closeWindow(), 0) << app.output();
    }
}

} // namespace
