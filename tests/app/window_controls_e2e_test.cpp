// Controls in the real program do only what the person does to them: the wheel scrolls the page
// over drop-downs without changing them, names show "&" as typed, a theme change keeps the open
// screens, and the first argument can open a shared pipeline.
#include "app/root_app.h"
#include "support/e2e/e2e_steps.h"
#include "support/fixture_files.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>

namespace {

using qv::test::byClass;
using qv::test::byName;
using qv::test::byText;
using qv::test::byTextContaining;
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

// Names the person gave, each with an "&", and how a shortcut mark would show them.
const std::pair<QString, QString> kNamesWithAmpersands[] = {
    {QStringLiteral("R&D orders"), QStringLiteral("RD orders")},
    {QStringLiteral("Q&ty"), QStringLiteral("Qty")},
    {QStringLiteral("Rows s&orted"), QStringLiteral("Rows sorted")},
    {QStringLiteral("Per n&ame"), QStringLiteral("Per name")},
    {QStringLiteral("big&small"), QStringLiteral("bigsmall")},
    {QStringLiteral("15 R&D"), QStringLiteral("15 RD")}, // a date format's own text, in its sample
};

// The sweep's pipeline (filter, sort, add column, group, a variable, three outputs) with an "&" in
// its name, a column's, two stages', an output's and a date format's, stored with the theme before
// the start.
void prepareSweep(E2eApp &app, const QString &theme)
{
    QString document = QString::fromUtf8(qv::test::readFixture(QStringLiteral("app/fixtures/fit/pipeline.json")));
    const std::pair<const char *, const char *> renames[] = {
        {"\"name\": \"Quarterly orders of every regional warehouse and of the web shop\"", "\"name\": \"R&D orders\""},
        {"\"name\": \"Qty\"", "\"name\": \"Q&ty\""},
        {"\"name\": \"Sort\"", "\"name\": \"Rows s&orted\""},
        {"\"name\": \"Group\"", "\"name\": \"Per n&ame\""},
        {"\"fileName\": \"saved\"", "\"fileName\": \"big&small\""},
        {"\"format\": \"{::yyyy}-{::MM}-{::dd}\"", "\"format\": \"{::yyyy}-{::MM}-{::dd} R&D\""},
    };
    for (const auto &[from, to] : renames) {
        EXPECT_TRUE(document.contains(QString::fromUtf8(from))) << from;
        document.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    }
    const QString id = QStringLiteral("sweep01");
    QJsonObject preferences;
    preferences.insert(QStringLiteral("ids"), QJsonArray{id});
    preferences.insert(id, document);
    preferences.insert(QStringLiteral("themeMode"), theme);
    EXPECT_TRUE(qv::test::writeTestFile(app.preferencesPath(), QJsonDocument(preferences).toJson()));
}

// Every role's colour of a scheme, in one order.
std::vector<QColor> schemeRoles(const qv::ColorScheme &c)
{
    return {c.primary, c.onPrimary, c.primaryContainer, c.onPrimaryContainer, c.secondary, c.onSecondary,
            c.secondaryContainer, c.onSecondaryContainer, c.tertiary, c.onTertiary, c.tertiaryContainer,
            c.onTertiaryContainer, c.error, c.onError, c.errorContainer, c.onErrorContainer, c.surface, c.onSurface,
            c.surfaceVariant, c.onSurfaceVariant, c.surfaceDim, c.surfaceBright, c.surfaceContainerLowest,
            c.surfaceContainerLow, c.surfaceContainer, c.surfaceContainerHigh, c.surfaceContainerHighest, c.outline,
            c.outlineVariant, c.inverseSurface, c.onInverseSurface, c.inversePrimary};
}

// Every colour of a scheme, without alpha.
std::set<QRgb> schemeColours(const qv::ColorScheme &c)
{
    std::set<QRgb> out;
    for (const QColor &role : schemeRoles(c))
        out.insert(role.rgb() & 0xFFFFFF);
    return out;
}

// The colours of the roles that differ between two schemes, as the first has them.
std::set<QRgb> changedColours(const qv::ColorScheme &from, const qv::ColorScheme &to)
{
    std::set<QRgb> out;
    const std::vector<QColor> a = schemeRoles(from);
    const std::vector<QColor> b = schemeRoles(to);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].rgb() != b[i].rgb())
            out.insert(a[i].rgb() & 0xFFFFFF);
    return out;
}

// The controls' checks on the screen as it is now, each failure naming `screen`:
// - the wheel over each drop-down, slider and spin box in sight that has no focus changes no value,
//   gives no focus, and scrolls the page holding it while the page can scroll further;
// - no button, tab, menu entry or check box shows a name of kNamesWithAmpersands as a shortcut mark;
// - no widget has a colour of the other theme that the current one has nowhere, and none that lived
//   through a theme change kept a colour the change gave another value.
class ControlChecks {
public:
    explicit ControlChecks(E2eApp &app) : m_app(app) {}

    // The theme is `now` from here on. After a change (`changing`) the widgets that lived before
    // keep none of the colours they had that the change gave another value.
    void theme(qv::Brightness now, bool changing)
    {
        const std::set<QRgb> current = schemeColours(qv::homeScheme(now));
        const qv::Brightness gone = now == qv::Brightness::Dark ? qv::Brightness::Light : qv::Brightness::Dark;
        m_staleColours.clear();
        for (QRgb rgb : schemeColours(qv::homeScheme(gone)))
            if (!current.count(rgb))
                m_staleColours.insert(rgb);
        m_changedColours = changedColours(qv::homeScheme(gone), qv::homeScheme(now));
        if (changing)
            m_before = ownColours();
    }

    void check(const char *screen)
    {
        SCOPED_TRACE(screen);
        m_app.screenshot(QString::fromLatin1(screen));
        ampersands();
        colours();
        wheel();
        ++m_screens;
    }

    int screens() const { return m_screens; }
    // How much the checks saw: controls wheeled over, widgets with colours of their own, and the
    // names with an "&" found on controls.
    int wheeled() const { return m_wheeled; }
    int coloured() const { return m_coloured; }
    const std::set<QString> &namesSeen() const { return m_namesSeen; }

private:
    void ampersands()
    {
        const std::optional<QJsonArray> texts = m_app.probeItems(QStringLiteral("controlTexts"));
        ASSERT_TRUE(texts) << "the probe did not answer";
        for (const QJsonValue &v : *texts) {
            const QString shown = v[QStringLiteral("shown")].toString();
            for (const auto &[name, marked] : kNamesWithAmpersands) {
                if (shown.contains(name))
                    m_namesSeen.insert(name);
                EXPECT_FALSE(shown.contains(marked) && !shown.contains(name))
                    << v[QStringLiteral("widget")].toString().toStdString() << " shows \"" << shown.toStdString()
                    << "\" for \"" << name.toStdString() << "\"";
            }
        }
    }

    // Each widget's own colours by its id, with its description.
    std::map<QString, std::pair<std::string, std::set<QRgb>>> ownColours()
    {
        std::map<QString, std::pair<std::string, std::set<QRgb>>> out;
        const std::optional<QJsonArray> widgets = m_app.probeItems(QStringLiteral("colours"));
        EXPECT_TRUE(widgets) << "the probe did not answer";
        for (const QJsonValue &v : widgets.value_or(QJsonArray())) {
            auto &[what, colours] = out[v[QStringLiteral("id")].toString()];
            what = v[QStringLiteral("widget")].toString().toStdString();
            for (const QJsonValue &colour : v[QStringLiteral("colours")].toArray())
                colours.insert(QColor(colour.toString()).rgb() & 0xFFFFFF);
        }
        return out;
    }

    void colours()
    {
        const auto now = ownColours();
        m_coloured += int(now.size());
        for (const auto &[id, widget] : now) {
            const auto &[what, colours] = widget;
            const auto before = m_before.find(id);
            for (QRgb rgb : colours) {
                const std::string colour = QColor(rgb).name().toStdString();
                EXPECT_FALSE(m_staleColours.count(rgb)) << what << " has the old theme's " << colour;
                EXPECT_FALSE(before != m_before.end() && before->second.second.count(rgb) && m_changedColours.count(rgb))
                    << what << " kept " << colour << " through the theme change";
            }
        }
        // Only the widgets that lived through the change are compared, once: a widget made later may
        // take a gone one's address.
        m_before.clear();
    }

    void wheel()
    {
        const std::optional<QJsonArray> before = m_app.probeItems(QStringLiteral("controls"));
        ASSERT_TRUE(before) << "the probe did not answer";
        for (qsizetype i = 0; i < before->size(); ++i) {
            const std::optional<QJsonArray> now = m_app.probeItems(QStringLiteral("controls"));
            ASSERT_TRUE(now && now->size() == before->size()) << "the controls changed under the wheel";
            const QJsonObject control = (*now)[i].toObject();
            if (!control[QStringLiteral("hit")].toBool() || control[QStringLiteral("focused")].toBool())
                continue;
            const std::string what = control[QStringLiteral("class")].toString().toStdString() + " '"
                                     + control[QStringLiteral("name")].toString().toStdString() + "'";
            ++m_wheeled;
            ASSERT_TRUE(m_app.wheel(QPoint(control[QStringLiteral("x")].toInt(), control[QStringLiteral("y")].toInt()), -1));
            pause(m_app, 300);
            const std::optional<QJsonArray> after = m_app.probeItems(QStringLiteral("controls"));
            ASSERT_TRUE(after && after->size() == before->size()) << "the controls changed under the wheel over " << what;
            for (qsizetype j = 0; j < after->size(); ++j) {
                const QJsonObject was = (*now)[j].toObject();
                const QJsonObject is = (*after)[j].toObject();
                EXPECT_EQ(is[QStringLiteral("value")].toString(), was[QStringLiteral("value")].toString())
                    << is[QStringLiteral("name")].toString().toStdString() << " changed under the wheel over " << what;
                EXPECT_FALSE(is[QStringLiteral("focused")].toBool() && !was[QStringLiteral("focused")].toBool())
                    << is[QStringLiteral("name")].toString().toStdString() << " took the focus from the wheel over " << what;
            }
            const QJsonObject moved = (*after)[i].toObject();
            if (!control[QStringLiteral("area")].toString().isEmpty()
                && control[QStringLiteral("scroll")].toInt() < control[QStringLiteral("scrollMax")].toInt())
                EXPECT_GT(moved[QStringLiteral("scroll")].toInt(), control[QStringLiteral("scroll")].toInt())
                    << "the page did not scroll under the wheel over " << what;
            if (testing::Test::HasFailure())
                return;
        }
    }

    E2eApp &m_app;
    std::set<QRgb> m_staleColours;   // the old theme's, which the new one has nowhere
    std::set<QRgb> m_changedColours; // the old theme's roles that the new one gives other colours
    std::map<QString, std::pair<std::string, std::set<QRgb>>> m_before; // own colours before the change
    int m_screens = 0;
    int m_wheeled = 0;
    int m_coloured = 0;
    std::set<QString> m_namesSeen;
};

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
    ControlChecks checks(app);
    checks.theme(qv::Brightness::Light, false);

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
        checks.check("editor-input");
        ASSERT_TRUE(app.click(byText(QStringLiteral("Stages")).ofClass(QStringLiteral("QTabBar"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("stage_name")).withText(QStringLiteral("Per n&ame"))));
        checks.check("editor-stages");
        ASSERT_TRUE(openStage(0, "condition_group_editor"));
        checks.check("stage-filter");
        ASSERT_TRUE(app.click(byText(QStringLiteral("Add condition")).ofClass(QStringLiteral("QPushButton"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("condition_form"))));
        ASSERT_TRUE(app.choose(byName(QStringLiteral("column_picker_menu")), QStringLiteral("Q&ty")));
        checks.check("condition-dialog");
        ASSERT_TRUE(leave(byName(QStringLiteral("condition_form"))));
        ASSERT_TRUE(leave(byName(QStringLiteral("condition_group_editor"))));
        ASSERT_TRUE(openStage(1, "sort_editor"));
        checks.check("sort_editor");
        ASSERT_TRUE(leave(byName(QStringLiteral("sort_editor"))));
        // The formula editor's palette names the columns.
        ASSERT_TRUE(openStage(2, "value_type_editor"));
        checks.check("value_type_editor");
        ASSERT_TRUE(app.click(byName(QStringLiteral("formula_input_text_field"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("formula_editor_page"))));
        checks.check("formula-editor");
        ASSERT_TRUE(leave(byName(QStringLiteral("formula_editor_page"))));
        ASSERT_TRUE(leave(byName(QStringLiteral("value_type_editor"))));
        // The columns to group by are a list of buttons named after the columns.
        ASSERT_TRUE(openStage(3, "group_editor"));
        checks.check("group_editor");
        ASSERT_TRUE(app.click(byText(QStringLiteral("Add group column")).ofClass(QStringLiteral("QPushButton"))));
        ASSERT_TRUE(app.waitFor(byText(QStringLiteral("Q&ty")).ofClass(QStringLiteral("QPushButton"))));
        checks.check("group-column-list");
        ASSERT_TRUE(leave(byText(QStringLiteral("Q&ty")).ofClass(QStringLiteral("QPushButton"))));
        ASSERT_TRUE(leave(byName(QStringLiteral("group_editor"))));
        ASSERT_TRUE(app.click(byText(QStringLiteral("Output")).ofClass(QStringLiteral("QTabBar"))));
        ASSERT_TRUE(app.click(byName(QStringLiteral("output_tile"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("export_editor"))));
        checks.check("output-editor");
        ASSERT_TRUE(leave(byName(QStringLiteral("export_editor"))));
        ASSERT_TRUE(app.click(byName(QStringLiteral("rename_button"))));
        ASSERT_TRUE(app.waitFor(byName(QStringLiteral("pipeline_name_input"))));
        checks.check("pipeline-settings");
        ASSERT_TRUE(leave(byName(QStringLiteral("pipeline_name_input"))));
    };

    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("pipeline_editor"))));
    checks.check("home");
    walk();
    if (testing::Test::HasFatalFailure())
        return;

    // Dark from Settings over the editor on its Output tab: both stay as they were, and nothing
    // keeps a light colour.
    ASSERT_TRUE(app.click(byName(QStringLiteral("settings_button"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("settings_appearance"))));
    checks.check("settings");
    checks.theme(qv::Brightness::Dark, true);
    ASSERT_TRUE(app.clickAt(byName(QStringLiteral("settings_appearance")), QPointF(0.5, 0.5)));
    ASSERT_TRUE(app.waitUntil("themeMode dark", [&] {
        return app.preferences().value(QStringLiteral("themeMode")).toString() == QLatin1String("dark");
    }));
    pause(app, 1000);
    ASSERT_TRUE(app.find(byName(QStringLiteral("settings_appearance")))) << "Settings closed";
    const std::optional<Match> outputTab = app.find(byText(QStringLiteral("Output")).ofClass(QStringLiteral("QTabBar")));
    ASSERT_TRUE(outputTab) << "the editor behind went";
    EXPECT_TRUE(outputTab->checked) << "the editor left its Output tab";
    checks.check("settings-dark");
    ASSERT_TRUE(leave(byName(QStringLiteral("settings_appearance"))));

    // The same screens again, in the dark theme.
    walk();
    EXPECT_EQ(checks.screens(), 25);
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
