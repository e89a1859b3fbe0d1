// Every screen a person reaches fits the window: at the minimum size, the default size, a large
// landscape window and a narrow tall one, in the light and the dark theme. Per size and theme the
// real program starts three times (over two stored pipelines; with none, on the services' fakes;
// with a share code) and walks the screens of each start once; on each the probe lists the
// widgets whose text is cut without an ellipsis, that overlap a sibling, that lie out of reach,
// that draw an icon code point in a font without it, the drop-downs that hide entries and the
// dialogs that scroll while the window has room, the texts that read at less than 4.5:1, the
// small views' cells and the spin boxes' arrows that are cut, the disabled buttons drawn as
// enabled ones and the scroll bars over content, and the test names them. Popups are screens too:
// the calendar, the time picker and the number format's cheatsheet. Dialogs are saved with Enter
// and left with Escape, as are pushed pages. On each screen the
// controls' checks (e2e_checks.h) run too: no typed "&" shows as a shortcut mark and no widget holds
// the other theme's colours; in the light windows the desktop's colour scheme turns dark and back
// with the screen open, which restyles it in place, and in the dark ones the wheel turns over every
// drop-down, slider and spin box in sight.
#include "app/root_app.h"
#include "support/desktop_portal.h"
#include "support/e2e/e2e_app.h"
#include "support/e2e/e2e_checks.h"
#include "support/fixture_files.h"
#include "support/services/fake_backend.h"
#include "support/services/fake_identity.h"
#include "sweep_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

namespace {

using qv::test::byClass;
using qv::test::byName;
using qv::test::byText;
using qv::test::byTextContaining;
using qv::test::ControlChecks;
using qv::test::E2eApp;
using qv::test::Find;

const QString kPipelineId = QStringLiteral("fit01");
// A pipeline whose columns come from a web service and from the assistant.
const QString kServicesPipelineId = QStringLiteral("fit02");
// The backend's pipeline, shared under this code.
const QString kShareCode = QStringLiteral("fitshare");
const QString kEmail = QStringLiteral("a.long.address.of.the.sales.team@warehouses.example.com");
const QString kPassword = QStringLiteral("Quarterly2026");

using qv::test::Window;
using qv::test::windowName;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class FitSweep : public testing::TestWithParam<Window> {
protected:
    // Keeps a picture of the screen and fails, without stopping the walk, for each problem the
    // probe finds on it; then runs the controls' checks on it.
    void check(const char *screen)
    {
        const Window &w = GetParam();
        const QString picture = app->screenshot(QString::fromLatin1(screen));
        const std::optional<std::vector<qv::test::FitProblem>> problems = app->fitProblems();
        ASSERT_TRUE(problems.has_value()) << "the probe did not answer on " << screen;
        ++screens;
        const std::string where = std::string(screen) + " at " + std::to_string(w.width) + "x"
            + std::to_string(w.height) + " (" + w.theme + ")";
        for (const qv::test::FitProblem &p : *problems)
            ADD_FAILURE() << where << ": " << p.check.toStdString() << ": " << p.widget.toStdString() << ": "
                          << p.detail.toStdString() << "\n  picture: " << picture.toStdString();
        const std::string seen = where + "\n  picture: " + picture.toStdString();
        controls->check(seen, changesTheme() ? ControlChecks::ampersands | ControlChecks::colours : ControlChecks::all);
        if (changesTheme() && followsDesktop)
            controls->themeChangesInPlace(seen, [this](qv::Brightness to) {
                desktop.setColorScheme(to == qv::Brightness::Dark ? kDesktopDark : kDesktopLight);
            });
    }

    // The light windows change the theme on every screen (through the desktop, where a bus can
    // run); the dark ones turn the wheel. Each check costs time, and neither depends on the theme.
    bool changesTheme() const { return QLatin1String(GetParam().theme) == QLatin1String("light"); }

    bool wide() const
    {
        const Window &w = GetParam();
        return w.width > 1000 && w.height < 0.8 * w.width;
    }

    // Presses `key`, which closes `gone` as on every desktop (Escape leaves a dialog, a sheet or a
    // pushed page; Return saves a dialog whose Save is enabled). When it does not, that fails, and
    // the screen is closed with the button a person would take instead, so that the walk goes on.
    testing::AssertionResult byKey(const char *key, const Find &gone)
    {
        if (testing::AssertionResult r = app->pressKey(QString::fromLatin1(key)); !r)
            return r;
        QElapsedTimer waited;
        waited.start();
        while (app->find(gone)) {
            if (waited.elapsed() > kKeyMs) {
                ADD_FAILURE() << key << " did not close the " << gone.describe() << " at " << windowName(GetParam())
                              << "\n  picture: " << app->screenshot(QStringLiteral("key-ignored")).toStdString();
                const QStringList instead = QLatin1String(key) == QLatin1String("Return")
                    ? QStringList{QStringLiteral("saveButton")}
                    : QStringList{QStringLiteral("cancelButton"), QStringLiteral("backButton")};
                for (const QString &name : instead) {
                    const std::optional<qv::test::Match> button = app->find(byName(name));
                    if (button && button->hit)
                        return app->click(byName(name)) ? app->waitGone(gone) : testing::AssertionFailure();
                }
                return testing::AssertionFailure() << "and nothing else closes it";
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(50);
        }
        return testing::AssertionSuccess();
    }
    testing::AssertionResult escape(const Find &gone) { return byKey("Escape", gone); }

    // How long a key may take to close what it closes.
    static constexpr int kKeyMs = 5000;

    static constexpr uint kDesktopDark = 1;
    static constexpr uint kDesktopLight = 2;
    qv::test::FakeDesktop desktop;
    // The program follows the desktop's colour scheme ("system"), and the desktop can change it.
    bool followsDesktop = false;
    std::unique_ptr<E2eApp> app;
    std::unique_ptr<ControlChecks> controls;
    int screens = 0;
};

TEST_P(FitSweep, EveryScreenFitsTheWindow)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    const Window &window = GetParam();
    app = std::make_unique<E2eApp>();
    const qv::Brightness brightness = changesTheme() ? qv::Brightness::Light : qv::Brightness::Dark;
    const qv::Brightness other = changesTheme() ? qv::Brightness::Dark : qv::Brightness::Light;
    controls = std::make_unique<ControlChecks>(*app, qv::test::sweepTypedNames());
    controls->schemes(qv::homeScheme(brightness), qv::homeScheme(other));
    if (changesTheme()) {
        followsDesktop = desktop.start(kDesktopLight);
        if (followsDesktop)
            app->setEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress());
        else
            std::cerr << "no dbus-daemon for a desktop of the test's own: the theme does not change on the screens\n";
    }
    const QString themeMode = followsDesktop ? QStringLiteral("system") : QString::fromLatin1(window.theme);

    // A pipeline with long names in the local store, and the theme, before the start.
    QJsonObject preferences;
    const QByteArray pipeline = qv::test::readFixture(QStringLiteral("app/fixtures/fit/pipeline.json"));
    preferences.insert(QStringLiteral("ids"), QJsonArray{kPipelineId, kServicesPipelineId});
    preferences.insert(kPipelineId, QString::fromUtf8(pipeline));
    preferences.insert(kServicesPipelineId,
                       QString::fromUtf8(qv::test::readFixture(QStringLiteral("app/fixtures/fit/services.json"))));
    preferences.insert(QStringLiteral("themeMode"), themeMode);
    ASSERT_TRUE(writeFile(app->preferencesPath(), QJsonDocument(preferences).toJson()));

    const QString input = app->homeDir() + QStringLiteral("/orders.csv");
    ASSERT_TRUE(writeFile(input, qv::test::readFixture(QStringLiteral("app/fixtures/fit/orders.csv"))));

    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->resizeWindow(window.width, window.height));
    // Its name may show cut with an ellipsis.
    const Find card = byName(QStringLiteral("pipeline_name"));
    ASSERT_TRUE(app->waitFor(card));
    check("home");

    // The narrow layout opens a pipeline's actions from its card; the wide one shows its editor
    // beside the list with the actions on its row.
    const auto cardAction = [&](const char *key) -> testing::AssertionResult {
        if (!wide()) {
            if (testing::AssertionResult r = app->click(card); !r)
                return r;
            if (testing::AssertionResult r = app->waitFor(byName(QString::fromLatin1(key))); !r)
                return r;
        }
        return app->click(byName(QString::fromLatin1(key)));
    };
    if (!wide()) {
        ASSERT_TRUE(app->click(card));
        ASSERT_TRUE(app->waitFor(byName(QStringLiteral("edit_button"))));
        check("pipeline-actions");
        ASSERT_TRUE(app->click(byName(QStringLiteral("edit_button"))));
    }
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("pipeline_editor"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("input_segment"))));
    check("editor-input-columns");
    ASSERT_TRUE(app->clickAt(byName(QStringLiteral("input_segment")), QPointF(0.75, 0.5)));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("tile_title")).withText(QStringLiteral("min"))));
    check("editor-input-variables");

    ASSERT_TRUE(app->click(byText(QStringLiteral("Stages")).ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("stage_name")).withText(QStringLiteral("Per n&ame"))));
    check("editor-stages");

    // A stage's settings: from its card's action sheet (narrow) or its card's button (wide).
    const auto openStage = [&](int index) -> testing::AssertionResult {
        if (!wide()) {
            if (testing::AssertionResult r = app->click(byName(QString::number(index)).ofClass(QStringLiteral("qv::StageCard"))); !r)
                return r;
            if (index == 0)
                check("stage-actions");
            if (testing::AssertionResult r = app->click(byName(QStringLiteral("Edit stage"))); !r)
                return r;
        } else if (testing::AssertionResult r = app->click(Find(byName(QStringLiteral("Edit stage"))).nth(index)); !r) {
            return r;
        }
        if (testing::AssertionResult r = app->waitFor(byText(QStringLiteral("Basic settings")).ofClass(QStringLiteral("QTabBar"))); !r)
            return r;
        check("stage-basic-settings");
        return app->click(byText(QStringLiteral("Stage settings")).ofClass(QStringLiteral("QTabBar")));
    };
    // Leaves the topmost screen without saving, with Escape: a dialog or sheet closes, a pushed page
    // goes back as its back arrow (or its Cancel) would.
    const auto leave = [&](const Find &gone) -> testing::AssertionResult { return escape(gone); };

    // The filter: a second condition through the condition dialog, its column picker and its
    // operator's drop-down; the editor grows with the new row.
    ASSERT_TRUE(openStage(0));
    // The narrow page offers its additions behind a "+", the wide dialog as buttons.
    const Find addCondition = wide() ? byText(QStringLiteral("Add condition")).ofClass(QStringLiteral("QPushButton"))
                                     : byClass(QStringLiteral("qv::FloatingAddButton"));
    ASSERT_TRUE(app->waitFor(addCondition));
    check("stage-filter");
    ASSERT_TRUE(app->click(addCondition));
    if (!wide())
        ASSERT_TRUE(app->click(byName(QStringLiteral("Add condition"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("condition_form"))));
    check("condition-dialog");
    // The column: a list page in the narrow layout, a drop-down in the wide one.
    if (wide()) {
        // No entry is chosen yet, and this is the drop-down's first opening.
        ASSERT_TRUE(app->click(byName(QStringLiteral("column_picker_menu"))));
        ASSERT_TRUE(app->waitFor(byText(QStringLiteral("Q&ty")).ofClass(QStringLiteral("QAbstractItemView"))));
        check("column-drop-down");
        ASSERT_TRUE(escape(byText(QStringLiteral("Q&ty")).ofClass(QStringLiteral("QAbstractItemView"))));
        ASSERT_TRUE(app->choose(byName(QStringLiteral("column_picker_menu")), QStringLiteral("Q&ty")));
    } else {
        ASSERT_TRUE(app->click(byName(QStringLiteral("column_picker_field"))));
        ASSERT_TRUE(app->waitFor(byName(QStringLiteral("column_row")).withText(QStringLiteral("Q&ty"))));
        check("column-picker");
        ASSERT_TRUE(app->click(byName(QStringLiteral("column_row")).withText(QStringLiteral("Q&ty"))));
    }
    ASSERT_TRUE(app->click(byName(QStringLiteral("condition_operator"))));
    ASSERT_TRUE(app->waitFor(byText(QStringLiteral("=")).ofClass(QStringLiteral("QAbstractItemView"))));
    check("operator-drop-down");
    ASSERT_TRUE(escape(byText(QStringLiteral("=")).ofClass(QStringLiteral("QAbstractItemView"))));
    ASSERT_TRUE(app->choose(byName(QStringLiteral("condition_operator")), QStringLiteral("=")));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("condition_value_input")), QStringLiteral("12")));
    // Enter in the field saves the dialog, as its enabled Save does.
    ASSERT_TRUE(byKey("Return", byName(QStringLiteral("condition_form"))));
    check("stage-filter-two-conditions");

    // A date condition's exact date: the calendar and the time picker over the condition dialog.
    ASSERT_TRUE(app->click(addCondition));
    if (!wide())
        ASSERT_TRUE(app->click(byName(QStringLiteral("Add condition"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("condition_form"))));
    if (wide()) {
        ASSERT_TRUE(app->choose(byName(QStringLiteral("column_picker_menu")), QStringLiteral("Day")));
    } else {
        ASSERT_TRUE(app->click(byName(QStringLiteral("column_picker_field"))));
        ASSERT_TRUE(app->click(byName(QStringLiteral("column_row")).withText(QStringLiteral("Day"))));
    }
    ASSERT_TRUE(app->choose(byName(QStringLiteral("condition_operator")), QStringLiteral("is before")));
    ASSERT_TRUE(app->choose(byName(QStringLiteral("date_kind")), QStringLiteral("exact date")));
    ASSERT_TRUE(app->click(byName(QStringLiteral("date_button"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("date_picker"))));
    check("date-picker");
    ASSERT_TRUE(escape(byName(QStringLiteral("date_picker"))));
    ASSERT_TRUE(app->click(byName(QStringLiteral("include_time"))));
    ASSERT_TRUE(app->click(byName(QStringLiteral("time_button"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("time_picker"))));
    check("time-picker");
    ASSERT_TRUE(escape(byName(QStringLiteral("time_picker"))));
    ASSERT_TRUE(escape(byName(QStringLiteral("condition_form"))));
    ASSERT_TRUE(leave(byName(QStringLiteral("condition_group_editor"))));

    // The add-column stage's formula: the editor keeps its height while an error line comes and
    // goes under the formula.
    ASSERT_TRUE(openStage(2));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("value_type_editor"))));
    check("stage-add-column");
    ASSERT_TRUE(app->click(byName(QStringLiteral("formula_input_text_field"))));
    qv::test::Match formula;
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("formula_editor_page")), E2eApp::kWaitMs, &formula));
    check("formula-editor");
    ASSERT_TRUE(app->click(byName(QStringLiteral("formula_input"))));
    ASSERT_TRUE(app->pressKey(QStringLiteral("End")));
    ASSERT_TRUE(app->typeText(QStringLiteral(" +")));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("saveButton")))); // still there, now disabled
    ASSERT_TRUE(app->waitUntil("the formula's error to show", [&] {
        const std::optional<qv::test::Match> save = app->find(byName(QStringLiteral("saveButton")));
        return save && !save->enabled;
    }));
    const auto keepsItsHeight = [&](const char *screen) {
        check(screen);
        const std::optional<qv::test::Match> now = app->find(byName(QStringLiteral("formula_editor_page")));
        ASSERT_TRUE(now) << screen;
        EXPECT_EQ(now->rect.height(), formula.rect.height()) << "the formula editor changed its height: " << screen;
    };
    keepsItsHeight("formula-editor-error");
    // A word no entry of the palette matches empties it.
    ASSERT_TRUE(app->typeText(QStringLiteral("zzq")));
    ASSERT_TRUE(app->waitUntil("the palette to empty", [&] {
        return !app->find(byName(QStringLiteral("formula_palette")));
    }));
    keepsItsHeight("formula-editor-no-match");
    ASSERT_TRUE(leave(byName(QStringLiteral("formula_editor_page"))));
    ASSERT_TRUE(leave(byName(QStringLiteral("value_type_editor"))));

    for (const auto &[index, editor] : {std::pair{1, "sort_editor"}, std::pair{3, "group_editor"}}) {
        ASSERT_TRUE(openStage(index));
        ASSERT_TRUE(app->waitFor(byName(QString::fromLatin1(editor))));
        check(editor);
        ASSERT_TRUE(leave(byName(QString::fromLatin1(editor))));
    }

    ASSERT_TRUE(app->click(byText(QStringLiteral("Output")).ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("output_tile"))));
    check("editor-output");
    ASSERT_TRUE(app->click(byName(QStringLiteral("output_tile"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("export_editor"))));
    check("output-editor");
    // A number column's format: its picker, and the custom code's cheatsheet.
    ASSERT_TRUE(app->click(byName(QStringLiteral("output_format"))));
    qv::test::Match preset;
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("number_preset")), E2eApp::kWaitMs, &preset));
    // "Custom format" ends the list, below what the picker shows at once.
    ASSERT_TRUE(app->wheel(preset.rect.center(), -20));
    ASSERT_TRUE(app->click(byName(QStringLiteral("custom_format"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("format_cheatsheet"))));
    check("number-format-cheatsheet");
    ASSERT_TRUE(escape(byName(QStringLiteral("format_cheatsheet"))));
    ASSERT_TRUE(leave(byName(QStringLiteral("export_editor"))));

    if (!wide()) {
        ASSERT_TRUE(app->click(byName(QStringLiteral("backButton"))));
        ASSERT_TRUE(app->waitGone(byName(QStringLiteral("pipeline_editor"))));
    }
    ASSERT_TRUE(cardAction("rename_button"));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("pipeline_name_input"))));
    check("pipeline-settings");
    ASSERT_TRUE(escape(byName(QStringLiteral("pipeline_name_input"))));

    // A run from a file: the source chooser, the file dialog, every page of the wizard, the run
    // dialog, its results and the viewer.
    ASSERT_TRUE(cardAction("run_button"));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("run_local"))));
    check("input-source");
    ASSERT_TRUE(app->click(byName(QStringLiteral("run_local"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("fileNameEdit"))));
    check("file-dialog");
    // A path typed as the dialog opens, and Return, open the file.
    ASSERT_TRUE(app->typeText(input));
    ASSERT_TRUE(app->pressKey(QStringLiteral("Return")));
    if (!app->appears(byName(QStringLiteral("FileRunSetupPage")), kKeyMs)) {
        ADD_FAILURE() << "a typed path and Return did not open the file at " << windowName(window)
                      << "\n  picture: " << app->screenshot(QStringLiteral("typed-path-ignored")).toStdString();
        ASSERT_TRUE(app->fillField(byName(QStringLiteral("fileNameEdit")), input));
        ASSERT_TRUE(app->pressKey(QStringLiteral("Return")));
    }
    // Each page's Next opens the next page over it (a dialog over a dialog in the wide layout).
    const char *pages[] = {"FileRunSetupPage", "ColumnMatchingPage", "VariableInputPage"};
    for (int i = 0; i + 1 < 3; ++i) {
        ASSERT_TRUE(app->waitFor(byName(QString::fromLatin1(pages[i]))));
        check(pages[i]);
        ASSERT_TRUE(app->click(byName(QStringLiteral("saveButton"))));
        ASSERT_TRUE(app->waitUntil(std::string("the page after ") + pages[i], [&] {
            const std::optional<qv::test::Match> next = app->find(byName(QString::fromLatin1(pages[i + 1])));
            return next && next->hit;
        }));
    }
    check("VariableInputPage");
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("variable_min")), QStringLiteral("3")));
    ASSERT_TRUE(app->click(byName(QStringLiteral("saveButton"))));
    ASSERT_TRUE(app->click(byName(QStringLiteral("startButton"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("runDialog"))));
    check("run-dialog");
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("nextButton")), E2eApp::kWaitMs * 2));
    ASSERT_TRUE(app->click(byName(QStringLiteral("nextButton"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("viewOutput0"))));
    check("run-results");
    ASSERT_TRUE(app->click(byName(QStringLiteral("viewOutput0"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("saveButton")).withText(QStringLiteral("Done"))));
    check("viewer");
    ASSERT_TRUE(app->click(byName(QStringLiteral("saveButton")).withText(QStringLiteral("Done"))));
    ASSERT_TRUE(app->click(byName(QStringLiteral("doneButton"))));
    ASSERT_TRUE(app->waitGone(byName(QStringLiteral("doneButton"))));

    ASSERT_TRUE(app->click(byName(QStringLiteral("settings_button"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("settingsPage"))));
    check("settings");
    // Its one page of its own: the demos, over it.
    ASSERT_TRUE(app->click(byName(QStringLiteral("settings_live_demos"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("demo_card_0"))));
    check("settings-live-demos");
    ASSERT_TRUE(leave(byName(QStringLiteral("demo_card_0"))));
    ASSERT_TRUE(leave(byName(QStringLiteral("settingsPage"))));

    // The second pipeline's columns: a web service's with its test, the assistant's with its test.
    const Find servicesCard = byName(QStringLiteral("pipeline_name")).nth(1);
    ASSERT_TRUE(app->click(servicesCard));
    if (!wide()) {
        ASSERT_TRUE(app->click(byName(QStringLiteral("edit_button"))));
        ASSERT_TRUE(app->waitFor(byName(QStringLiteral("pipeline_editor"))));
    }
    ASSERT_TRUE(app->click(byText(QStringLiteral("Stages")).ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("stage_name")).containing(QStringLiteral("Look up"))));
    struct ValueSource {
        int stage;
        const char *field;
        const char *page;
        const char *testPanel;
        std::string screen;
    };
    for (const ValueSource &v : {ValueSource{0, "webhook_input_text_field", "webhook_config_page", "webhook_test", "http"},
                                 ValueSource{1, "ai_input_text_field", "text_generation_editor_page",
                                             "autofill_test_panel", "ai"}}) {
        ASSERT_TRUE(openStage(v.stage));
        ASSERT_TRUE(app->waitFor(byName(QString::fromLatin1(v.field))));
        check((v.screen + "-stage").c_str());
        ASSERT_TRUE(app->click(byName(QString::fromLatin1(v.field))));
        ASSERT_TRUE(app->waitFor(byName(QString::fromLatin1(v.page))));
        check((v.screen + "-config").c_str());
        // "Test", or "Config & Test" beside the assistant's prompt.
        ASSERT_TRUE(app->click(byTextContaining(QStringLiteral("Test")).ofClass(QStringLiteral("QTabBar"))));
        ASSERT_TRUE(app->waitFor(byName(QString::fromLatin1(v.testPanel))));
        check((v.screen + "-test").c_str());
        ASSERT_TRUE(leave(byName(QString::fromLatin1(v.page))));
        ASSERT_TRUE(leave(byName(QStringLiteral("value_type_editor"))));
    }
    ASSERT_EQ(app->closeWindow(), 0) << app->output();

    // A second start on the services' fakes, with no pipeline of its own: the landing, the
    // tutorial, and a demo of the gallery with the login and sign-up over it.
    qv::test::FakeBackend backend;
    qv::test::FakeIdentity identity;
    identity.addAccount(kEmail, kPassword, true);
    identity.onSessionIssued = [&backend](const QString &token, const QString &email) {
        backend.tokenEmails.insert(token, email);
    };
    backend.addPipeline(QStringLiteral("shared01"), qv::test::FakeJson::parse(pipeline.toStdString()), kShareCode);
    app->setEnv(QStringLiteral("QV_BACKEND_URL"), backend.url());
    app->setEnv(QStringLiteral("QV_IDENTITY_URL"), identity.url());
    ASSERT_TRUE(writeFile(app->preferencesPath(),
                          QJsonDocument(QJsonObject{{QStringLiteral("themeMode"), themeMode}}).toJson()));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->resizeWindow(window.width, window.height));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("landing_tutorial"))));
    check("home-empty");
    // Clicks `target`, waits for `shown` and checks the screen it opened.
    const auto visit = [&](const char *target, const char *shown, const char *screen) -> testing::AssertionResult {
        if (testing::AssertionResult r = app->click(byName(QString::fromLatin1(target))); !r)
            return r;
        if (testing::AssertionResult r = app->waitFor(byName(QString::fromLatin1(shown))); !r)
            return r;
        check(screen);
        return testing::AssertionSuccess();
    };
    ASSERT_TRUE(visit("landing_tutorial", "tutorial_text", "tutorial"));
    ASSERT_TRUE(leave(byName(QStringLiteral("tutorial_text"))));
    ASSERT_TRUE(visit("landing_gallery", "demo_card_0", "sample-gallery"));
    ASSERT_TRUE(visit("demo_card_0", "shared_log_in", "demo"));
    ASSERT_TRUE(visit("shared_log_in", "login_username", "login"));
    ASSERT_TRUE(visit("login_sign_up", "sign_up_email", "sign-up"));
    // Leaving the sign-up closes the login under it.
    ASSERT_TRUE(leave(byName(QStringLiteral("sign_up_email"))));
    ASSERT_TRUE(app->waitGone(byName(QStringLiteral("login_username"))));
    ASSERT_TRUE(app->click(byName(QStringLiteral("shared_log_in"))));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("login_username")), kEmail));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("login_password")), kPassword));
    ASSERT_TRUE(app->click(byName(QStringLiteral("login_submit"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("shared_account_email"))));
    check("demo-logged-in");
    ASSERT_EQ(app->closeWindow(), 0) << app->output();

    // The backend's pipeline opened from its share code: the program's shared mode, dark whatever
    // the desktop says.
    followsDesktop = false;
    controls->schemes(qv::sharedScheme(), qv::homeScheme(qv::Brightness::Light));
    ASSERT_TRUE(app->start({QStringLiteral("share/") + kShareCode}));
    ASSERT_TRUE(app->resizeWindow(window.width, window.height));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("shared_pipeline_name"))));
    check("shared-pipeline");

    EXPECT_GT(screens, 0);
    std::cout << "the controls' checks took " << controls->elapsedMs() / 1000.0 << " s over " << screens
              << " screens\n";
    // The controls' checks had something to look at.
    EXPECT_GT(controls->coloured(), 0);
    if (!changesTheme()) {
        EXPECT_GT(controls->wheeled(), 0);
    } else if (!desktop.busAddress().isEmpty()) {
        EXPECT_GT(controls->themeChanges(), 0);
    }
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

INSTANTIATE_TEST_SUITE_P(Windows, FitSweep,
                         testing::Values(Window{800, 600, "light"}, Window{800, 600, "dark"},
                                         Window{1080, 720, "light"}, Window{1080, 720, "dark"},
                                         Window{1280, 800, "light"}, Window{1280, 800, "dark"},
                                         Window{760, 900, "light"}, Window{760, 900, "dark"}),
                         [](const testing::TestParamInfo<Window> &info) { return windowName(info.param); });

} // namespace
