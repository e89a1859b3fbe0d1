/*
 * Walks through the program's pipeline screens as a person would, each function being a list of
 * small steps where a later one relies on the screen the earlier one left. The first step that
 * fails ends the list, and its message is passed on behind the name of the whole action. The
 * functions build on each other's end state too: creating a pipeline ends in the editor, whose
 * tabs the column and stage functions click.
 */
#include "support/e2e/e2e_steps.h"

namespace qv::test {
namespace {

// Runs the steps in order, stopping at the first that fails and naming it.
testing::AssertionResult steps(const char *what,
                               std::initializer_list<std::function<testing::AssertionResult()>> list)
{
    // A step runs only when its turn comes, so what it looks up is read from the screen as the
    // steps before it left it.
    for (const auto &step : list)
        if (testing::AssertionResult r = step(); !r)
            return testing::AssertionFailure() << what << ": " << r.message();
    return testing::AssertionSuccess();
}

} // namespace

testing::AssertionResult createPipeline(E2eApp &app, const QString &name, const QString &description)
{
    // The steps capture by reference, which holds because steps() runs them all before it returns.
    return steps(
        "creating a pipeline",
        {[&] {
             // The landing buttons when there is no pipeline yet, else the narrow "+".
             const Find landing = byText(QStringLiteral("Create a New Pipeline"));
             const Find add = byName(QStringLiteral("add_pipeline"));
             // Either button may be the one that shows, so the wait accepts both. The choice is
             // made by a fresh look afterwards, and the landing button wins if both are there.
             if (testing::AssertionResult r = app.waitUntil(
                     "the home page's \"Create a New Pipeline\" or \"+\"",
                     [&] { return app.find(landing) || app.find(add); });
                 !r)
                 return r;
             return app.click(app.find(landing) ? landing : add);
         },
         [&] { return app.fillField(byName(QStringLiteral("pipeline_name_input")), name); },
         [&] { return app.fillField(byName(QStringLiteral("pipeline_desc_input")), description); },
         [&] {
             app.screenshot(QStringLiteral("pipeline-details"));
             return app.click(byName(QStringLiteral("saveButton")));
         },
         [&] { return app.waitFor(byName(QStringLiteral("pipeline_editor"))); }});
}

testing::AssertionResult addInputColumn(E2eApp &app, const QString &name, const QString &type)
{
    return steps("adding an input column",
                 {[&] { return app.click(byText(QStringLiteral("Input")).ofClass(QStringLiteral("QTabBar"))); },
                  [&] { return app.click(byClass(QStringLiteral("qv::FloatingAddButton"))); },
                  [&] { return app.click(byName(QStringLiteral("Add column"))); },
                  [&] { return app.fillField(byName(QStringLiteral("column_name")), name); },
                  [&] { return app.choose(byName(QStringLiteral("column_type")), type); },
                  [&] {
                      app.screenshot(QStringLiteral("column-dialog"));
                      // The tile with the new name is the proof that the column was added; a click
                      // on the save button alone would not show it.
                      return save(app, byName(QStringLiteral("tile_title")).withText(name));
                  }});
}

testing::AssertionResult startStage(E2eApp &app, const QString &name, const QString &typeTitle)
{
    return steps("starting a stage",
                 {[&] { return app.click(byText(QStringLiteral("Stages")).ofClass(QStringLiteral("QTabBar"))); },
                  [&] { return app.click(byName(QStringLiteral("Add stage"))); },
                  [&] { return app.fillField(byName(QStringLiteral("stage_name_input")), name); },
                  [&] { return app.click(byName(QStringLiteral("select_stage_type"))); },
                  [&] { return app.click(byName(QStringLiteral("stage_type_tile")).withText(typeTitle)); },
                  // Choosing the type turns to the type's own settings.
                  [&] {
                      // Finding the tab is not enough, as it may be there without being the
                      // current one; checked tells that its page is in front.
                      return app.waitUntil("the \"Stage settings\" tab to be current", [&] {
                          const std::optional<Match> tab =
                              app.find(byText(QStringLiteral("Stage settings")).ofClass(QStringLiteral("QTabBar")));
                          return tab && tab->checked;
                      });
                  },
                  [&] {
                      app.screenshot(QStringLiteral("stage-") + typeTitle);
                      // The picture is no check, so the step reports success itself. The stage is
                      // left open and unsaved: the caller fills in the type's settings and then
                      // calls save().
                      return testing::AssertionSuccess();
                  }});
}

// Pass as after something that shows only once the save went through. A match already on the
// screen would be found at once and prove nothing.
testing::AssertionResult save(E2eApp &app, const Find &after)
{
    if (testing::AssertionResult r = app.click(byName(QStringLiteral("saveButton"))); !r)
        return r;
    return app.waitFor(after);
}

testing::AssertionResult runWithLocalFile(E2eApp &app, const QString &pipelineName, const QString &path)
{
    // Despite the name in its messages, this ends on FileRunSetupPage; whatever the setup page
    // still asks for is left to the caller. The pipeline's name must be on the screen at the
    // start, as the first step clicks it.
    return steps("starting a run on a local file",
                 {[&] { return app.click(byText(pipelineName)); },
                  [&] { return app.click(byName(QStringLiteral("run_button"))); },
                  [&] { return app.click(byText(QStringLiteral("Local File"))); },
                  [&] { return app.fillField(byName(QStringLiteral("fileNameEdit")), path); },
                  [&] {
                      app.screenshot(QStringLiteral("file-dialog"));
                      // The dialog is confirmed by key, not by a button, so the path has to be
                      // filled in first and the dialog must still have the keyboard.
                      return app.pressKey(QStringLiteral("Return"));
                  },
                  [&] { return app.waitFor(byName(QStringLiteral("FileRunSetupPage"))); }});
}

} // namespace qv::test
