// Switches, dialogs that change their height and the calendar in the real window, as a person
// meets them at 1080 x 720 in both themes: the words beside every switch toggle it and stay under
// the pointer, the stage dialog keeps its top edge and one height over its tabs, the calendar opens
// on the chosen day with the arrows moving it and the other months' days dimmed, the empty sort
// stage names the button it has, and no scroll bar shows where nothing scrolls.
#include "support/e2e/e2e_app.h"
#include "support/e2e/e2e_steps.h"
#include "support/fixture_files.h"
#include "ui/common/theme/hct.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qv::test::byClass;
using qv::test::byName;
using qv::test::byText;
using qv::test::byTextContaining;
using qv::test::E2eApp;
using qv::test::Find;
using qv::test::Match;

// The column is picked by its shown text, so this has to match the name in the fixture word for
// word.
const QString kTextColumn = QStringLiteral("Customer name as written on the delivery note");

// Lets the program take in what was done for `ms` milliseconds.
void pause(E2eApp &app, int ms)
{
    // The condition looks at the clock alone, and with > a pause of 300 ends at the first check
    // from 301 ms on, never sooner.
    QElapsedTimer moment;
    moment.start();
    EXPECT_TRUE(app.waitUntil("a moment", [&] { return moment.elapsed() > ms; }));
}

// A missing or non-numeric member counts as 0, so an object without a place gives an empty
// rectangle.
QRect rectOf(const QJsonObject &o)
{
    return {o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
            o.value(QStringLiteral("width")).toInt(), o.value(QStringLiteral("height")).toInt()};
}

// The sweep's fixtures (two pipelines, the input file) and the theme in the local store; returns the
// input file's path.
QString prepareSweep(E2eApp &app, const char *theme)
{
    // Has to run before the program starts, since it writes the whole preferences file in one go
    // and replaces what was there. A pipeline is stored as JSON text under its own id, not as a
    // nested object.
    QJsonObject preferences;
    // The order here is the order of the list: fit01 is reached with nth(0) and fit02 with nth(1).
    preferences.insert(QStringLiteral("ids"), QJsonArray{QStringLiteral("fit01"), QStringLiteral("fit02")});
    preferences.insert(QStringLiteral("fit01"),
                       QString::fromUtf8(qv::test::readFixture(QStringLiteral("app/fixtures/fit/pipeline.json"))));
    preferences.insert(QStringLiteral("fit02"),
                       QString::fromUtf8(qv::test::readFixture(QStringLiteral("app/fixtures/fit/services.json"))));
    preferences.insert(QStringLiteral("themeMode"), QString::fromLatin1(theme));
    EXPECT_TRUE(qv::test::writeTestFile(app.preferencesPath(), QJsonDocument(preferences).toJson()));
    const QString input = app.homeDir() + QStringLiteral("/orders.csv");
    EXPECT_TRUE(qv::test::writeTestFile(input, qv::test::readFixture(QStringLiteral("app/fixtures/fit/orders.csv"))));
    return input;
}

// Runs once for each theme, the parameter being the text stored under "themeMode". The helpers
// return an AssertionResult instead of asserting, so that a failed step ends the test that called
// it and not just the helper.
class Switches : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so `app` stays null; the tests look at that before
        // anything else.
        if (const std::string why = E2eApp::skipReason(); !why.empty())
            GTEST_SKIP() << why;
        app = std::make_unique<E2eApp>();
    }

    // Stores the fixtures, starts, sizes the window and waits for the input part of the editor, in
    // that order, as the store is read by the started program.
    testing::AssertionResult startOnSweep()
    {
        input = prepareSweep(*app, GetParam());
        if (testing::AssertionResult r = app->start(); !r)
            return r;
        if (testing::AssertionResult r = app->resizeWindow(1080, 720); !r)
            return r;
        return app->waitFor(byName(QStringLiteral("input_segment")));
    }

    // Leaves the topmost screen without saving: its Cancel or back arrow, else Escape.
    testing::AssertionResult leave(const Find &gone)
    {
        // A button counts when it is found and its `hit` is set; otherwise the next name is tried
        // and Escape comes last. `gone` has to name something of the screen being left that is not
        // also on the one beneath, or the wait would not end.
        for (const char *name : {"cancelButton", "backButton"}) {
            const std::optional<Match> button = app->find(byName(QString::fromLatin1(name)));
            if (button && button->hit) {
                if (testing::AssertionResult r = app->click(byName(QString::fromLatin1(name))); !r)
                    return r;
                return app->waitGone(gone);
            }
        }
        if (testing::AssertionResult r = app->pressKey(QStringLiteral("Escape")); !r)
            return r;
        return app->waitGone(gone);
    }

    // The stage dialog of the editor's stage `index` (wide layout: its card's button).
    testing::AssertionResult openStage(int index)
    {
        // Selects the Stages tab first, so it works from whichever tab of the editor is open. The
        // index counts from 0.
        if (testing::AssertionResult r = app->click(byText(QStringLiteral("Stages")).ofClass(QStringLiteral("QTabBar"))); !r)
            return r;
        if (testing::AssertionResult r = app->click(Find(byName(QStringLiteral("Edit stage"))).nth(index)); !r)
            return r;
        // The presence of this tab shows that the dialog is open; it is not selected here, so a
        // caller that needs it calls tab() next.
        return app->waitFor(byText(QStringLiteral("Basic settings")).ofClass(QStringLiteral("QTabBar")));
    }

    // Waits until the tab is the checked one, because the click alone does not show that the page
    // behind it has changed.
    testing::AssertionResult tab(const char *title)
    {
        const Find find = byText(QString::fromLatin1(title)).ofClass(QStringLiteral("QTabBar"));
        if (testing::AssertionResult r = app->click(find); !r)
            return r;
        return app->waitUntil(std::string("the tab ") + title, [&] {
            // A Match holds what was true when it was found, so the tab is looked up again at each
            // check.
            const std::optional<Match> t = app->find(find);
            return t && t->checked;
        });
    }

    // The shown switches with the labels beside each, as the probe tells them.
    QJsonArray switches()
    {
        // No answer is recorded as a failure and then treated as an empty list, so the loops over
        // it simply do nothing.
        const std::optional<QJsonArray> items = app->probeItems(QStringLiteral("switchLabels"));
        EXPECT_TRUE(items.has_value()) << "the probe did not answer";
        return items.value_or(QJsonArray());
    }

    // Several switches can share a name, so the ordinal tells them apart. The probe is asked anew
    // on each call, which makes the returned state and places current; nullopt means the switch is
    // no longer shown.
    std::optional<QJsonObject> switchNamed(const QString &name, int ordinal)
    {
        for (const QJsonValue &v : switches()) {
            const QJsonObject s = v.toObject();
            if (s.value(QStringLiteral("name")).toString() == name && s.value(QStringLiteral("ordinal")).toInt() == ordinal)
                return s;
        }
        return std::nullopt;
    }

    // Clicks each label beside each switch of the screen (or only of the switch `only`): the switch
    // turns, the label stays under the pointer, and a second click turns the switch back.
    void sweep(const std::string &screen, const QString &only = {})
    {
        const QString picture = app->screenshot(QString::fromStdString(screen));
        const std::string where = screen + "\n  picture: " + picture.toStdString();
        // The labels' places come from this one list. That works because a switch is turned back
        // before the next label is tried, so the layout is again the one listed here.
        const QJsonArray found = switches();
        EXPECT_FALSE(found.isEmpty()) << "no switch on " << where;
        for (const QJsonValue &v : found) {
            const QJsonObject first = v.toObject();
            const QString name = first.value(QStringLiteral("name")).toString();
            const int ordinal = first.value(QStringLiteral("ordinal")).toInt();
            // Used where another switch on the same screen would take the wanted one away when it
            // is turned.
            if (!only.isEmpty() && name != only)
                continue;
            const QJsonArray labels = first.value(QStringLiteral("labels")).toArray();
            EXPECT_FALSE(labels.isEmpty()) << "the switch '" << name.toStdString() << "' has no words beside it on " << where;
            // Counted after the filter, so switches passed over because of `only` do not add to
            // the total.
            ++switchesSeen;
            for (const QJsonValue &l : labels) {
                const QString text = l.toObject().value(QStringLiteral("text")).toString();
                const QRect at = rectOf(l.toObject());
                const std::string what = "\"" + text.toStdString() + "\" beside the switch '" + name.toStdString() + "'";
                // The state is read again for each label, since an earlier label of the same
                // switch may have changed it.
                const std::optional<QJsonObject> before = switchNamed(name, ordinal);
                ASSERT_TRUE(before) << "the switch '" << name.toStdString() << "' went from " << where;
                const bool on = before->value(QStringLiteral("checked")).toBool();
                // Polls the switch until it has the wanted state and gives up after 3000 ms. A
                // switch that has vanished counts as not turned.
                const auto turnedTo = [&](bool state) {
                    return app->waitUntil(
                        what + " to turn its switch",
                        [&] {
                            const std::optional<QJsonObject> now = switchNamed(name, ordinal);
                            return now && now->value(QStringLiteral("checked")).toBool() == state;
                        },
                        3000);
                };
                ASSERT_TRUE(app->clickPoint(at.center()));
                // Nothing was turned, so there is nothing to turn back, and the next label is
                // tried.
                if (!turnedTo(!on)) {
                    ADD_FAILURE() << "a click on " << what << " does not toggle it on " << where;
                    continue;
                }
                ++labelsToggling;
                // The state can change before the layout has finished moving, so the place is read
                // after a moment.
                pause(*app, 300);
                // The words are where they were, under the pointer.
                std::optional<QRect> now;
                // The label is found again by its text; one whose words change with the switch
                // would count as gone.
                if (const std::optional<QJsonObject> s = switchNamed(name, ordinal))
                    for (const QJsonValue &again : s->value(QStringLiteral("labels")).toArray())
                        if (again.toObject().value(QStringLiteral("text")).toString() == text)
                            now = rectOf(again.toObject());
                ASSERT_TRUE(now) << what << " went on its click on " << where;
                // The old centre must still lie on the label. One 20 high at y 200 has its centre
                // at y 209: moved down by 9 it still covers that point, moved by 10 it does not.
                EXPECT_TRUE(now->contains(at.center()))
                    << what << " moved from under the pointer on " << where << ": from " << at.x() << "," << at.y()
                    << " to " << now->x() << "," << now->y();
                // Clicks where the label is now, so a label that moved still gets its switch
                // turned back for the next round.
                ASSERT_TRUE(app->clickPoint(now->center()));
                EXPECT_TRUE(turnedTo(on)) << "a second click on " << what << " did not turn it back on " << where;
                pause(*app, 300);
            }
        }
    }

    // Null when the test is skipped.
    std::unique_ptr<E2eApp> app;
    // The path of the order file, set by startOnSweep and typed into the file dialog later.
    QString input;
    // Both counts add up over the sweeps of one test; googletest makes a new fixture object for
    // each test, so they start at 0 again.
    int switchesSeen = 0;
    int labelsToggling = 0;
};

// One long walk in which each part has to return to the editor before the next begins. Dialogs
// that open over one another are therefore left from the top down.
TEST_P(Switches, TheWordsBesideEverySwitchToggleItOnEveryScreenThatHasOne)
{
    if (!app)
        return;
    ASSERT_TRUE(startOnSweep());
    sweep("editor-input");

    // A text variable's "Select from options".
    ASSERT_TRUE(app->click(byName(QStringLiteral("Add variable"))));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("column_name")), QStringLiteral("region")));
    // The variable is given the type text before the wait, as the switch for its options is looked
    // for on a text variable.
    ASSERT_TRUE(app->choose(byName(QStringLiteral("column_type")), QStringLiteral("text")));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("enable_var_select"))));
    sweep("variable-dialog");
    ASSERT_TRUE(leave(byName(QStringLiteral("column_name"))));

    // A stage's basic settings, with "Save as" on (as the stage has it) and off.
    ASSERT_TRUE(openStage(0));
    // openStage waits for this tab without choosing it.
    ASSERT_TRUE(tab("Basic settings"));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("apply_to_main"))));
    sweep("stage-basic-settings-save-as");
    // The sweep turned the switch off and on again, so this click turns it off, and
    // "apply_to_main" has to go with it.
    ASSERT_TRUE(app->click(byName(QStringLiteral("save_as"))));
    ASSERT_TRUE(app->waitGone(byName(QStringLiteral("apply_to_main"))));
    sweep("stage-basic-settings");

    // The filter's condition dialog: a text column's switches, then an exact date's.
    ASSERT_TRUE(tab("Stage settings"));
    ASSERT_TRUE(app->click(byText(QStringLiteral("Add condition")).ofClass(QStringLiteral("QPushButton"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("condition_form"))));
    ASSERT_TRUE(app->choose(byName(QStringLiteral("column_picker_menu")), kTextColumn));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("case_sensitive"))));
    sweep("condition-text");
    // Changing the column to a date one puts other operators on offer, so the column, the operator
    // and the kind of date are chosen in this order.
    ASSERT_TRUE(app->choose(byName(QStringLiteral("column_picker_menu")), QStringLiteral("Day")));
    ASSERT_TRUE(app->choose(byName(QStringLiteral("condition_operator")), QStringLiteral("is before")));
    ASSERT_TRUE(app->choose(byName(QStringLiteral("date_kind")), QStringLiteral("exact date")));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("include_time"))));
    // ("Use variable" empties the value, the exact date with it.)
    sweep("condition-exact-date", QStringLiteral("include_time"));
    // The condition form lies over the group editor, so it is left first.
    ASSERT_TRUE(leave(byName(QStringLiteral("condition_form"))));
    ASSERT_TRUE(leave(byName(QStringLiteral("condition_group_editor"))));

    // A new update-column stage's "With filter".
    ASSERT_TRUE(qv::test::startStage(*app, QStringLiteral("Updated"), QStringLiteral("Update Column")));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("with_filter"))));
    // Restricted to the one switch this stage is opened for.
    sweep("update-column", QStringLiteral("with_filter"));
    ASSERT_TRUE(leave(byName(QStringLiteral("with_filter"))));

    // The output's columns.
    ASSERT_TRUE(app->click(byText(QStringLiteral("Output")).ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app->click(byName(QStringLiteral("output_tile"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("export_editor"))));
    sweep("output-editor");
    ASSERT_TRUE(leave(byName(QStringLiteral("export_editor"))));

    // The run wizard's data range and column matching.
    ASSERT_TRUE(app->click(Find(byName(QStringLiteral("run_button"))).nth(0)));
    ASSERT_TRUE(app->click(byName(QStringLiteral("run_local"))));
    // The file dialog's name field takes the full path, so no folder has to be opened by hand.
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("fileNameEdit")), input));
    ASSERT_TRUE(app->pressKey(QStringLiteral("Return")));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("include_header"))));
    sweep("data-range");
    // Goes on from the data range to the column matching, which lies over it; the two are left in
    // reverse order below.
    ASSERT_TRUE(app->click(byName(QStringLiteral("saveButton"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("column_enable"))));
    sweep("column-matching");
    ASSERT_TRUE(leave(byName(QStringLiteral("column_enable"))));
    ASSERT_TRUE(leave(byName(QStringLiteral("include_header"))));

    // The second pipeline's web service and assistant.
    ASSERT_TRUE(app->click(byName(QStringLiteral("pipeline_name")).nth(1)));
    ASSERT_TRUE(openStage(0));
    ASSERT_TRUE(app->click(byName(QStringLiteral("webhook_input_text_field"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("strip_html"))));
    sweep("http-config");
    // Two screens are left here: the service's own page, then the stage's editor beneath it.
    ASSERT_TRUE(leave(byName(QStringLiteral("webhook_config_page"))));
    ASSERT_TRUE(leave(byName(QStringLiteral("value_type_editor"))));
    ASSERT_TRUE(openStage(1));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("enable_context"))));
    sweep("ai-stage");
    ASSERT_TRUE(app->click(byName(QStringLiteral("ai_input_text_field"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("enable_column_context"))));
    sweep("ai-prompt");
    ASSERT_TRUE(leave(byName(QStringLiteral("text_generation_editor_page"))));
    ASSERT_TRUE(leave(byName(QStringLiteral("value_type_editor"))));

    // Every screen above has at least one switch with words of its own.
    EXPECT_GE(switchesSeen, 13);
    EXPECT_GE(labelsToggling, 13);
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// Compares rectangles taken at rest, after a pause following each change. Between the tabs the
// whole rectangle must match; once "Save as" has been switched, the top edge alone is held to.
TEST_P(Switches, TheStageDialogKeepsItsTopEdgeAndOneHeightOverItsTabs)
{
    if (!app)
        return;
    ASSERT_TRUE(startOnSweep());
    ASSERT_TRUE(openStage(0));
    const Find dialog = byName(QStringLiteral("stage_settings_page"));
    const auto place = [&]() -> QRect {
        const std::optional<Match> m = app->find(dialog);
        return m ? m->rect : QRect();
    };
    pause(*app, 300);
    const QRect onSettings = place();
    ASSERT_TRUE(tab("Basic settings"));
    pause(*app, 300);
    const QRect onBasics = place();
    app->screenshot(QStringLiteral("basic-settings"));
    EXPECT_EQ(onBasics, onSettings) << "the dialog changed with its tab";

    // "Save as" takes the table's field and a switch under it away, and brings them back: the
    // switch stays under the pointer either way.
    Match saveAs;
    // The name field is there while "Save as" is on, so this also establishes that the loop starts
    // from on.
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("save_as_name"))));
    // The place of the switch before any click, kept as the measure for both rounds.
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("save_as")), E2eApp::kWaitMs, &saveAs));
    // The value is the state the click should lead to: off in the first round, on again in the
    // second.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on again" : "off");
        ASSERT_TRUE(app->click(byName(QStringLiteral("save_as"))));
        if (on)
            ASSERT_TRUE(app->waitFor(byName(QStringLiteral("save_as_name"))));
        else
            ASSERT_TRUE(app->waitGone(byName(QStringLiteral("save_as_name"))));
        pause(*app, 300);
        app->screenshot(on ? QStringLiteral("save-as-on") : QStringLiteral("save-as-off"));
        Match after;
        ASSERT_TRUE(app->waitFor(byName(QStringLiteral("save_as")), E2eApp::kWaitMs, &after));
        // The top left corner is compared and not the size, since it is the place under the
        // pointer that must not shift.
        EXPECT_EQ(after.rect.topLeft(), saveAs.rect.topLeft()) << "the switch moved on its own click";
        EXPECT_EQ(place().top(), onBasics.top()) << "the dialog moved its top edge";
    }
    ASSERT_TRUE(tab("Stage settings"));
    pause(*app, 300);
    EXPECT_EQ(place().top(), onBasics.top()) << "the dialog moved its top edge on a tab";
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// The strongest contrast a cell's text has against the cell's own background (its corner).
double cellContrast(const QImage &shot, const QRect &cell)
{
    // One pixel in from the corner, where the digits do not reach. The cell has to lie wholly
    // within the picture, as the pixels are read without a check.
    const QRgb background = shot.pixel(cell.left() + 1, cell.top() + 1);
    // 1.0 is the ratio of two equal colours, so a cell without any text returns 1.0.
    double best = 1.0;
    // QRect's bottom() and right() are the last row and column inside, hence <=. The strongest
    // pixel is taken because the smoothed edges of the digits are paler than their real colour.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            best = std::max(best, qv::contrastRatio(shot.pixel(x, y), background));
    return best;
}

// Measures the dimming from the pixels of a screenshot, then drives the calendar by the keyboard.
// The chosen date is read from the button, so the fixture's date is not repeated here.
TEST_P(Switches, TheCalendarOpensOnTheChosenDayWhichTheArrowsMoveAndDimsTheOtherMonths)
{
    if (!app)
        return;
    ASSERT_TRUE(startOnSweep());
    ASSERT_TRUE(openStage(0));
    ASSERT_TRUE(app->click(byText(QStringLiteral("Add condition")).ofClass(QStringLiteral("QPushButton"))));
    ASSERT_TRUE(app->choose(byName(QStringLiteral("column_picker_menu")), QStringLiteral("Day")));
    ASSERT_TRUE(app->choose(byName(QStringLiteral("condition_operator")), QStringLiteral("is before")));
    ASSERT_TRUE(app->choose(byName(QStringLiteral("date_kind")), QStringLiteral("exact date")));
    Match dateButton;
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("date_button")), E2eApp::kWaitMs, &dateButton));
    // The button shows the date in ISO form, which is what makes its text readable as a date and
    // comparable at the end.
    const QDate chosen = QDate::fromString(dateButton.text, Qt::ISODate);
    ASSERT_TRUE(chosen.isValid()) << dateButton.text.toStdString();
    ASSERT_TRUE(app->click(byName(QStringLiteral("date_button"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("date_picker"))));
    const Find view = byClass(QStringLiteral("QCalendarView"));
    // The keys pressed at the end go to whatever has the focus. Entries with `item` set are cells,
    // so the view itself is asked.
    ASSERT_TRUE(app->waitUntil("the calendar's days to have the keyboard", [&] {
        for (const Match &m : app->findAll(view))
            if (!m.item && m.focused)
                return true;
        return false;
    }));
    const QImage shot(app->screenshot(QStringLiteral("calendar")));
    ASSERT_FALSE(shot.isNull());

    // The days of the month before (first week, above 7) and after (fifth and sixth weeks, below
    // 15) against those of the shown month; the chosen day lies on a colour of its own.
    std::vector<Match> days;
    std::vector<int> weeks;
    for (const Match &cell : app->findAll(view)) {
        bool number = false;
        cell.text.toInt(&number);
        // Headings that are not numbers fail toInt, and cells at most 4 wide are left out as not
        // really shown.
        if (cell.item && number && cell.rect.width() > 4) {
            days.push_back(cell);
            weeks.push_back(cell.rect.y());
        }
    }
    std::sort(weeks.begin(), weeks.end());
    // std::unique drops equal neighbours only, so the sort has to come first. What remains is one
    // y for each row of days.
    weeks.erase(std::unique(weeks.begin(), weeks.end()), weeks.end());
    ASSERT_EQ(weeks.size(), 6u) << "the calendar shows six weeks";
    // Contrast ratios run from 1 to 21, so the smallest starts at the top of the range and the
    // largest at the bottom.
    double inMonthWeakest = 21.0;
    double outsideStrongest = 1.0;
    int outside = 0;
    for (const Match &cell : days) {
        const int day = cell.text.toInt();
        const auto week = std::find(weeks.begin(), weeks.end(), cell.rect.y()) - weeks.begin();
        // In the first row 29 is above 7 and belongs to the month before. In the fifth row 29 is
        // the month's own, while 3 is below 15 and belongs to the next.
        const bool otherMonth = (week == 0 && day > 7) || (week >= 4 && day < 15);
        const double contrast = cellContrast(shot, cell.rect);
        // Asked before the chosen day, so a day of another month with the same number as the
        // chosen one is still measured.
        if (otherMonth) {
            ++outside;
            outsideStrongest = std::max(outsideStrongest, contrast);
        } else if (day != chosen.day()) {
            inMonthWeakest = std::min(inMonthWeakest, contrast);
        }
    }
    // With no such day found the strongest contrast would still be 1.0, and the comparison below
    // would pass without having measured anything.
    ASSERT_GT(outside, 0);
    // 4.5 is the contrast WCAG asks for in text of normal size.
    EXPECT_GE(inMonthWeakest, 4.5) << "a day of the month reads badly";
    // If the month's weakest day has a contrast of 12, the strongest of the other days has to stay
    // below 9.
    EXPECT_LT(outsideStrongest, inMonthWeakest * 0.75) << "the other months' days look as the month's own";

    // Right moves the chosen day on by one; Return takes it.
    ASSERT_TRUE(app->pressKey(QStringLiteral("Right")));
    ASSERT_TRUE(app->pressKey(QStringLiteral("Return")));
    ASSERT_TRUE(app->waitGone(byName(QStringLiteral("date_picker"))));
    EXPECT_TRUE(app->waitUntil("the next day on the date button", [&] {
        const std::optional<Match> now = app->find(byName(QStringLiteral("date_button")));
        // addDays carries over the end of a month, so the check also holds when the chosen day is
        // a month's last.
        return now && now->text == chosen.addDays(1).toString(Qt::ISODate);
    }));
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// The visible scroll bars that lie over `area`.
std::vector<Match> scrollBarsOver(E2eApp &app, const QRect &area)
{
    // Any overlap counts, whichever widget the bar belongs to, so `area` should be no larger than
    // the part of the screen in question.
    std::vector<Match> over;
    for (const Match &bar : app.findAll(byClass(QStringLiteral("QScrollBar"))))
        if (bar.visible && bar.rect.intersects(area))
            over.push_back(bar);
    return over;
}

std::string named(const std::vector<Match> &bars)
{
    // Gives name, place and size of each bar for a failure message, and an empty string when there
    // are none.
    std::string out;
    for (const Match &b : bars)
        out += " '" + b.name.toStdString() + "' at " + std::to_string(b.rect.x()) + "," + std::to_string(b.rect.y()) + " "
            + std::to_string(b.rect.width()) + "x" + std::to_string(b.rect.height());
    return out;
}

TEST_P(Switches, TheEmptySortStageNamesItsButtonWithoutAScrollBar)
{
    if (!app)
        return;
    ASSERT_TRUE(startOnSweep());
    ASSERT_TRUE(qv::test::startStage(*app, QStringLiteral("Sorted"), QStringLiteral("Sort")));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("empty_hint"))));
    // The hint quotes the button's label, so the next line looks for a button with that very text:
    // renaming one without the other fails here.
    EXPECT_TRUE(app->waitFor(byText(QStringLiteral("Click \"Add condition\" to add a sort condition."))));
    EXPECT_TRUE(app->find(byText(QStringLiteral("Add condition")).ofClass(QStringLiteral("QPushButton"))));
    // A scroll bar may show briefly while the dialog finds its size, so the bars are looked for
    // once it is at rest.
    pause(*app, 300);
    const QString picture = app->screenshot(QStringLiteral("empty-sort"));
    const std::optional<Match> dialog = app->find(byName(QStringLiteral("stage_settings_page")));
    ASSERT_TRUE(dialog);
    const std::vector<Match> bars = scrollBarsOver(*app, dialog->rect);
    EXPECT_TRUE(bars.empty()) << "scroll bars over the empty sort stage:" << named(bars) << "\n  picture: "
                              << picture.toStdString();
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// After a run of the run flow's pipeline: the chooser of its workbook's four sheets shows them all
// without a scroll bar, and the viewer's scroll bars meet on the dialog's own colour.
TEST_P(Switches, TheSheetChooserShowsItsSheetsWholeAndTheViewersScrollBarsMeetOnItsColour)
{
    if (!app)
        return;
    // The run flow's workbook with two sheets more, and rows enough for the viewer to scroll.
    const QString id = QStringLiteral("flow01");
    QJsonObject pipeline =
        QJsonDocument::fromJson(qv::test::readFixture(QStringLiteral("runtime/ui/fixtures/run_flow/pipeline.json"))).object();
    // This is a copy, as Qt's JSON values are, so the longer array has to be put back into the
    // pipeline after the loop.
    QJsonArray exports = pipeline.value(QStringLiteral("exports")).toArray();
    for (const char *sheet : {"Three", "Four"}) {
        // Copies the last entry and changes the sheet's name alone, so the rest of the export's
        // settings stay the same. In the second round the last entry is the "Three" just added.
        QJsonObject more = exports.last().toObject();
        more.insert(QStringLiteral("sheetName"), QString::fromLatin1(sheet));
        exports.append(more);
    }
    pipeline.insert(QStringLiteral("exports"), exports);
    QJsonObject preferences;
    preferences.insert(QStringLiteral("ids"), QJsonArray{id});
    preferences.insert(id, QString::fromUtf8(QJsonDocument(pipeline).toJson()));
    preferences.insert(QStringLiteral("themeMode"), QString::fromLatin1(GetParam()));
    ASSERT_TRUE(qv::test::writeTestFile(app->preferencesPath(), QJsonDocument(preferences).toJson()));
    QByteArray rows = "Name,Qty,Day\n";
    // Eighty rows make the table taller than the viewer. Qty runs from 3 to 9 and starts again:
    // row 0 has 3, row 6 has 9, row 7 has 3.
    for (int i = 0; i < 80; ++i)
        rows += "customer" + QByteArray::number(i) + "," + QByteArray::number(3 + i % 7) + ","
            + QDate(2024, 3, 1).addDays(i).toString(Qt::ISODate).toLatin1() + "\n";
    const QString orders = app->homeDir() + QStringLiteral("/orders.csv");
    ASSERT_TRUE(qv::test::writeTestFile(orders, rows));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->resizeWindow(1080, 720));
    ASSERT_TRUE(qv::test::runWithLocalFile(*app, QStringLiteral("orders"), orders));
    ASSERT_TRUE(app->click(byName(QStringLiteral("saveButton"))));
    // The wizard's pages share the name "saveButton", so the next page has to be there before the
    // next click, or the click could land on the page before.
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("ColumnMatchingPage"))));
    ASSERT_TRUE(app->click(byName(QStringLiteral("saveButton"))));
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("VariableInputPage"))));
    ASSERT_TRUE(app->fillField(byName(QStringLiteral("variable_min")), QStringLiteral("3")));
    ASSERT_TRUE(app->click(byName(QStringLiteral("saveButton"))));
    ASSERT_TRUE(app->click(byName(QStringLiteral("startButton"))));
    // The run itself lies between the start and this button, so the wait is twice the usual one.
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("nextButton")), E2eApp::kWaitMs * 2));
    ASSERT_TRUE(app->click(byName(QStringLiteral("nextButton"))));

    ASSERT_TRUE(app->click(byName(QStringLiteral("viewOutput1"))));
    Match choice;
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("sheet_choice")), E2eApp::kWaitMs, &choice));
    // The sheets count from 0, so sheet_3 is the fourth, and the list is complete when it is
    // there.
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("sheet_3"))));
    pause(*app, 300);
    QString picture = app->screenshot(QStringLiteral("sheet-choice"));
    Match card;
    // Other cards can be visible beneath, so the one taken has to contain the centre of the sheet
    // choice; if several do, the last found is kept.
    for (const Match &c : app->findAll(byClass(QStringLiteral("qv::DialogCard"))))
        if (c.visible && c.rect.contains(choice.rect.center()))
            card = c;
    ASSERT_FALSE(card.rect.isEmpty()) << "no dialog card around the sheet choice";
    const std::vector<Match> bars = scrollBarsOver(*app, card.rect);
    EXPECT_TRUE(bars.empty()) << "scroll bars over the sheet choice:" << named(bars) << "\n  picture: "
                              << picture.toStdString();
    ASSERT_TRUE(app->click(byName(QStringLiteral("sheet_1"))));

    // The viewer: where its two scroll bars meet, the dialog's colour.
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("saveButton")).withText(QStringLiteral("Done"))));
    Match grid;
    ASSERT_TRUE(app->waitFor(byName(QStringLiteral("result_table")), E2eApp::kWaitMs, &grid));
    pause(*app, 300);
    picture = app->screenshot(QStringLiteral("viewer"));
    const QImage shot(picture);
    ASSERT_FALSE(shot.isNull());
    std::optional<Match> across, down;
    for (const Match &bar : scrollBarsOver(*app, grid.rect)) {
        // The longer side tells the direction of the bar: wider than high is the horizontal one.
        if (bar.rect.width() > bar.rect.height())
            across = bar;
        else
            down = bar;
    }
    ASSERT_TRUE(across && down) << "the viewer shows both scroll bars\n  picture: " << picture.toStdString();
    // The square between the two bars, reached with the x of the upright bar's middle and the y of
    // the level bar's middle.
    const QPoint corner(down->rect.center().x(), across->rect.center().y());
    // If either bar reached into the corner, the pixel would show the bar's own colour and say
    // nothing about the square.
    ASSERT_FALSE(across->rect.contains(corner) || down->rect.contains(corner));
    // The dialog's colour: just right of the grid, inside the card.
    const QRgb surface = shot.pixel(grid.rect.right() + 4, grid.rect.center().y());
    const QRgb seen = shot.pixel(corner);
    // Equal colours give exactly 1.0, so below 1.1 allows for a slight difference in shade that
    // the eye would hardly notice.
    EXPECT_LT(qv::contrastRatio(seen, surface), 1.1)
        << "the corner is " << QColor(seen).name().toStdString() << " on a dialog of " << QColor(surface).name().toStdString()
        << "\n  picture: " << picture.toStdString();
    ASSERT_EQ(app->closeWindow(), 0) << app->output();
}

// The lambda ends the tests' names in "light" and "dark" instead of 0 and 1. googletest accepts
// letters, digits and underscores there, so a new theme's text has to keep to those.
INSTANTIATE_TEST_SUITE_P(Themes, Switches, testing::Values("light", "dark"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
