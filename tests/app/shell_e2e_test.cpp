/*
 * Drives the program through its window twice with one E2eApp, then reads the preferences that are
 * left. Because both starts use the same app object, the second finds what the first stored. The
 * steps build on one another, so they are ASSERTs: a click that failed would make the later waits
 * meaningless. Waits stand between the clicks so that a step begins when its screen is there.
 */
#include "support/e2e/e2e_steps.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using qv::test::byName;
using qv::test::byText;
using qv::test::E2eApp;

// A person makes a pipeline in the narrow layout (a number column, a sort stage), closes the
// window, starts again in the wide layout and finds it all there, and in the preferences.
TEST(ShellEndToEnd, PipelineSurvivesARestart)
{
    // The reason is empty when the test can run; otherwise it becomes the text of the skip.
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.resizeWindow(800, 900));
    ASSERT_TRUE(app.waitFor(byText("Create a New Pipeline")));
    app.screenshot("narrow-landing");

    ASSERT_TRUE(qv::test::createPipeline(app, QStringLiteral("Orders"), QStringLiteral("Orders of the month")));
    app.screenshot("editor-opened");
    ASSERT_TRUE(qv::test::addInputColumn(app, QStringLiteral("customer"), QStringLiteral("number")));
    app.screenshot("column-added");
    ASSERT_TRUE(qv::test::startStage(app, QStringLiteral("Keep big orders"), QStringLiteral("Sort")));
    // The stage is saved with no sort condition added, so the restart has to bring back an
    // unfinished stage too.
    ASSERT_TRUE(app.waitFor(byName("sort_editor")));
    ASSERT_TRUE(app.click(byName("saveButton")));
    ASSERT_TRUE(app.waitFor(byText("Keep big orders")));
    app.screenshot("stage-added");

    ASSERT_TRUE(app.click(byName("backButton")));
    ASSERT_TRUE(app.waitFor(byText("Orders")));
    app.screenshot("home-list");
    // The first run must have ended, with exit code 0, before the second start reads the store.
    ASSERT_EQ(app.closeWindow(), 0) << app.output();

    // Again, wide: the list with the embedded editor of the first pipeline.
    ASSERT_TRUE(app.start());
    // 1080 wide brings the list and the editor side by side, where 800 above showed one at a time.
    ASSERT_TRUE(app.resizeWindow(1080, 720));
    ASSERT_TRUE(app.waitFor(byName("pipeline_master_detail")));
    ASSERT_TRUE(app.waitFor(byText("Orders")));
    ASSERT_TRUE(app.waitFor(byName("pipeline_editor")));
    // The class narrows the search to the tab bar, since the same word could stand elsewhere on
    // the screen.
    ASSERT_TRUE(app.waitFor(byText("Input").ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app.waitFor(byName("tile_title").withText(QStringLiteral("customer"))));
    app.screenshot("wide-input");
    ASSERT_TRUE(app.click(byText("Stages").ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app.waitFor(byName("stage_name").withText(QStringLiteral("Keep big orders"))));
    ASSERT_TRUE(app.waitFor(byText("Sort").ofClass(QStringLiteral("QLabel"))));
    app.screenshot("wide-stages");
    ASSERT_EQ(app.closeWindow(), 0) << app.output();

    // The id under "ids" names the pipeline's own entry.
    const std::vector<QJsonObject> pipelines = app.storedPipelines();
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(pipelines.size(), 1u) << QJsonDocument(app.preferences()).toJson().toStdString();
    const QJsonObject &pipeline = pipelines.front();
    const std::string stored = QJsonDocument(pipeline).toJson().toStdString();
    EXPECT_EQ(pipeline.value(QStringLiteral("name")).toString(), QStringLiteral("Orders")) << stored;
    EXPECT_EQ(pipeline.value(QStringLiteral("description")).toString(), QStringLiteral("Orders of the month"))
        << stored;
    const QJsonArray columns = pipeline.value(QStringLiteral("input"))[QStringLiteral("columns")].toArray();
    ASSERT_EQ(columns.size(), 1) << stored;
    EXPECT_EQ(columns.at(0)[QStringLiteral("name")].toString(), QStringLiteral("customer")) << stored;
    EXPECT_EQ(columns.at(0)[QStringLiteral("type")].toString(), QStringLiteral("number")) << stored;
    const QJsonArray stages = pipeline.value(QStringLiteral("stages")).toArray();
    ASSERT_EQ(stages.size(), 1) << stored;
    EXPECT_EQ(stages.at(0)[QStringLiteral("name")].toString(), QStringLiteral("Keep big orders")) << stored;
    // The kind picked as "Sort" on the screen is stored in lower case.
    EXPECT_EQ(stages.at(0)[QStringLiteral("type")].toString(), QStringLiteral("sort")) << stored;
}

} // namespace
