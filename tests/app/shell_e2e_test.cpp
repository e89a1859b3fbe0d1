#include "support/e2e/e2e_app.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using qv::test::byClass;
using qv::test::byName;
using qv::test::byText;
using qv::test::E2eApp;

// The pipeline stored under `id`, read from its JSON text in the preferences.
QJsonObject storedPipeline(const QJsonObject &preferences, const QString &id)
{
    return QJsonDocument::fromJson(preferences.value(id).toString().toUtf8()).object();
}

// A person makes a pipeline in the narrow layout (a number column, a sort stage), closes the
// window, starts again in the wide layout and finds it all there, and in the preferences.
TEST(ShellEndToEnd, PipelineSurvivesARestart)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.resizeWindow(800, 900));
    ASSERT_TRUE(app.waitFor(byText("Create a New Pipeline")));
    app.screenshot("narrow-landing");

    ASSERT_TRUE(app.click(byText("Create a New Pipeline")));
    ASSERT_TRUE(app.fillField(byName("pipeline_name_input"), QStringLiteral("Orders")));
    ASSERT_TRUE(app.fillField(byName("pipeline_desc_input"), QStringLiteral("Orders of the month")));
    app.screenshot("details-filled");
    ASSERT_TRUE(app.click(byName("saveButton")));

    // Narrow: Save opens the editor on the Input tab.
    ASSERT_TRUE(app.waitFor(byName("pipeline_editor")));
    app.screenshot("editor-opened");
    ASSERT_TRUE(app.click(byClass(QStringLiteral("qv::FloatingAddButton"))));
    ASSERT_TRUE(app.click(byName("Add column")));
    ASSERT_TRUE(app.fillField(byName("column_name"), QStringLiteral("customer")));
    ASSERT_TRUE(app.click(byName("column_type")));
    ASSERT_TRUE(app.click(byText("number").ofClass(QStringLiteral("QAbstractItemView"))));
    ASSERT_TRUE(app.waitFor(byName("column_type").withText(QStringLiteral("number"))));
    app.screenshot("column-dialog");
    ASSERT_TRUE(app.click(byName("saveButton")));
    ASSERT_TRUE(app.waitFor(byName("tile_title").withText(QStringLiteral("customer"))));
    app.screenshot("column-added");

    ASSERT_TRUE(app.click(byText("Stages").ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app.click(byName("Add stage")));
    ASSERT_TRUE(app.fillField(byName("stage_name_input"), QStringLiteral("Keep big orders")));
    ASSERT_TRUE(app.click(byName("select_stage_type")));
    ASSERT_TRUE(app.click(byName("stage_type_tile").withText(QStringLiteral("Sort"))));
    ASSERT_TRUE(app.waitFor(byName("sort_editor")));
    app.screenshot("stage-settings");
    ASSERT_TRUE(app.click(byName("saveButton")));
    ASSERT_TRUE(app.waitFor(byText("Keep big orders")));
    app.screenshot("stage-added");

    ASSERT_TRUE(app.click(byName("backButton")));
    ASSERT_TRUE(app.waitFor(byText("Orders")));
    app.screenshot("home-list");
    ASSERT_EQ(app.closeWindow(), 0) << app.output();

    // Again, wide: the list with the embedded editor of the first pipeline.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.resizeWindow(1080, 720));
    ASSERT_TRUE(app.waitFor(byName("pipeline_master_detail")));
    ASSERT_TRUE(app.waitFor(byText("Orders")));
    ASSERT_TRUE(app.waitFor(byName("pipeline_editor")));
    ASSERT_TRUE(app.waitFor(byText("Input").ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app.waitFor(byName("tile_title").withText(QStringLiteral("customer"))));
    app.screenshot("wide-input");
    ASSERT_TRUE(app.click(byText("Stages").ofClass(QStringLiteral("QTabBar"))));
    ASSERT_TRUE(app.waitFor(byText("Keep big orders")));
    ASSERT_TRUE(app.waitFor(byText("Sort")));
    app.screenshot("wide-stages");
    ASSERT_EQ(app.closeWindow(), 0) << app.output();

    const QJsonObject preferences = app.preferences();
    const QJsonArray ids = preferences.value(QStringLiteral("ids")).toArray();
    ASSERT_EQ(ids.size(), 1) << QJsonDocument(preferences).toJson().toStdString();
    const QJsonObject pipeline = storedPipeline(preferences, ids.at(0).toString());
    EXPECT_EQ(pipeline.value(QStringLiteral("name")).toString(), QStringLiteral("Orders"))
        << QJsonDocument(preferences).toJson().toStdString();
}

} // namespace
