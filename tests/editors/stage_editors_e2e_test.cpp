/*
 * Builds a pipeline with a filter stage and an add-column stage by clicking and typing in the
 * running application, then closes it and compares the stored JSON with what was entered. The
 * steps depend on each other, so the first one that fails ends the test. Screenshots are taken
 * along the way, and the checks on the stored data print the JSON when they fail.
 */
#include "core/model/value_source.h"
#include "support/e2e/e2e_steps.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qv::test::byName;
using qv::test::byText;
using qv::test::E2eApp;

// The segment of the value type row that offers `kind` for a column of `type`: the row draws its
// segments side by side, equally wide.
QPointF segmentCentre(qv::ColumnType type, qv::InputType kind)
{
    // The result is a fraction of the row's size, not pixels: with four kinds, the one at index 2
    // is centred at (2 + 0.5) / 4 = 0.625 of the width and at half the height. This relies on the
    // list being in the order in which the segments are drawn.
    const std::span<const qv::InputType> kinds = qv::inputTypesForColumnType(type);
    // `kind` must be one that `type` offers. For an absent kind the search ends at the list's end,
    // and with four kinds x would be 4.5 / 4 = 1.125, to the right of the row.
    const auto at = std::find(kinds.begin(), kinds.end(), kind);
    return QPointF((double(at - kinds.begin()) + 0.5) / double(kinds.size()), 0.5);
}

// A pipeline with a number column gets a filter "= 12" and an add-column stage with a typed
// formula through the real editors; both are stored as given.
TEST(StageEditorsEndToEnd, FilterAndFormulaColumnAreStored)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;
    ASSERT_TRUE(app.start());
    // Gives the window a known size before the first step, since the clicks below count on the
    // floating add button and the column list.
    ASSERT_TRUE(app.resizeWindow(800, 900));
    ASSERT_TRUE(qv::test::createPipeline(app, QStringLiteral("Orders"), QStringLiteral("Filtered orders")));
    ASSERT_TRUE(qv::test::addInputColumn(app, QStringLiteral("amount"), QStringLiteral("number")));

    // The filter: "+", "Add condition", the column, "=", "12".
    ASSERT_TRUE(qv::test::startStage(app, QStringLiteral("Twelve only"), QStringLiteral("Filter")));
    ASSERT_TRUE(app.click(qv::test::byClass(QStringLiteral("qv::FloatingAddButton"))));
    ASSERT_TRUE(app.click(byName("Add condition")));
    ASSERT_TRUE(app.waitFor(byName("condition_form")));
    app.screenshot("condition-dialog");
    ASSERT_TRUE(app.click(byName("column_picker_field")));
    app.screenshot("column-list");
    ASSERT_TRUE(app.click(byName("column_row").withText(QStringLiteral("amount"))));
    ASSERT_TRUE(app.choose(byName("condition_operator"), QStringLiteral("=")));
    ASSERT_TRUE(app.fillField(byName("condition_value_input"), QStringLiteral("12")));
    app.screenshot("condition-filled");
    ASSERT_TRUE(app.click(byName("saveButton")));
    // The condition form must be gone before the stage itself is saved.
    ASSERT_TRUE(app.waitGone(byName("condition_form")));
    app.screenshot("filter-editor");
    ASSERT_TRUE(qv::test::save(app, byText("Twelve only")));

    // The add-column stage: a number column whose value is a typed formula.
    const QString formula = QStringLiteral("SUM(2.5, 4) * 2");
    ASSERT_TRUE(qv::test::startStage(app, QStringLiteral("Ten"), QStringLiteral("Add Column")));
    ASSERT_TRUE(app.fillField(byName("column_name"), QStringLiteral("ten")));
    ASSERT_TRUE(app.choose(byName("column_type"), QStringLiteral("number")));
    // The segments depend on the column's type, and the position is worked out for a number
    // column, so the type has to be chosen first.
    ASSERT_TRUE(app.clickAt(byName("value_type"), segmentCentre(qv::ColumnType::number, qv::InputType::formula)));
    ASSERT_TRUE(app.click(byName("formula_input_text_field")));
    // typeText names no target, so the formula input is clicked first to receive the keys.
    ASSERT_TRUE(app.click(byName("formula_input")));
    ASSERT_TRUE(app.typeText(formula));
    // Waits until the whole formula has arrived, so that the save does not store a part of it.
    ASSERT_TRUE(app.waitFor(byName("formula_input").withText(formula)));
    app.screenshot("formula-typed");
    // Two saves are needed: this one takes the formula into the column form, the next one stores
    // the stage.
    ASSERT_TRUE(qv::test::save(app, byName("formula_input_text_field")));
    app.screenshot("add-column-editor");
    ASSERT_TRUE(qv::test::save(app, byText("Ten")));
    app.screenshot("stages");
    // Storage is read after the application has closed with result 0; otherwise its output is
    // printed.
    ASSERT_EQ(app.closeWindow(), 0) << app.output();

    const std::vector<QJsonObject> pipelines = app.storedPipelines();
    ASSERT_EQ(pipelines.size(), 1u) << QJsonDocument(app.preferences()).toJson().toStdString();
    const QJsonObject &pipeline = pipelines.front();
    const std::string stored = QJsonDocument(pipeline).toJson().toStdString();
    const QJsonArray stages = pipeline.value(QStringLiteral("stages")).toArray();
    ASSERT_EQ(stages.size(), 2) << stored;
    // The column's id is not known to the test beforehand, so it is read from the stored input and
    // compared with the filter's reference below.
    const QString columnId =
        pipeline.value(QStringLiteral("input"))[QStringLiteral("columns")][0][QStringLiteral("id")].toString();

    const QJsonObject filter = stages.at(0).toObject();
    EXPECT_EQ(filter.value(QStringLiteral("type")).toString(), QStringLiteral("filter")) << stored;
    // A missing key on this path gives an undefined value and in the end an empty array, so a
    // changed layout fails at the size check and prints the JSON.
    const QJsonArray conditions =
        filter.value(QStringLiteral("rawConfig"))[QStringLiteral("condition")][QStringLiteral("conditions")].toArray();
    ASSERT_EQ(conditions.size(), 1) << stored;
    const QJsonObject condition = conditions.at(0).toObject();
    EXPECT_EQ(condition.value(QStringLiteral("columnId")).toString(), columnId) << stored;
    EXPECT_EQ(condition.value(QStringLiteral("operator")).toString(), QStringLiteral("numEq")) << stored;
    // The operand is stored as text even for a number column; toString() would give an empty
    // string for a JSON number.
    EXPECT_EQ(condition.value(QStringLiteral("value")).toString(), QStringLiteral("12")) << stored;
    EXPECT_FALSE(condition.value(QStringLiteral("useVar")).toBool()) << stored;

    const QJsonObject addColumn = stages.at(1).toObject();
    EXPECT_EQ(addColumn.value(QStringLiteral("type")).toString(), QStringLiteral("addColumn")) << stored;
    const QJsonObject column = addColumn.value(QStringLiteral("rawConfig"))[QStringLiteral("column")].toObject();
    EXPECT_EQ(column.value(QStringLiteral("name")).toString(), QStringLiteral("ten")) << stored;
    EXPECT_EQ(column.value(QStringLiteral("type")).toString(), QStringLiteral("number")) << stored;
    EXPECT_TRUE(column.value(QStringLiteral("formula")).toBool()) << stored;
    // The formula was typed without "=". The stored value carries it in front, "=SUM(2.5, 4) * 2",
    // next to the true formula flag; the result is not computed here.
    EXPECT_EQ(column.value(QStringLiteral("value")).toString(), QStringLiteral("=") + formula) << stored;
}

} // namespace
