// The "Output" tab and the export editor.
#include "editor_fixture.h"

#include "app/editor/output_list.h"
#include "core/formula/editor/formula_editor_page.h"
#include "core/formula/editor/formula_text_field.h"
#include "ui/common/kit/outlined_field.h"

#include <QComboBox>

namespace qv {
namespace {

using test::addColumnStage;
using test::awaitTask;

// Exercises exports from the "Output" tab: creating one, choosing its table and columns, naming it
// by formula, and the titles in the list. Most tests put an ExportSpec into the shared pipeline
// before open(), show tab 2, open the export through OutputList::editExport and then look at the
// editor's working copy. configIds turns that copy's columns into one comparable list, where a
// trailing "-" marks an unticked column. exportEditor() looks at the top route, so it must be
// called after settle() and while no other page covers the editor.
class OutputTest : public test::EditorFixture {
protected:
    QStringList configIds(const ExportSpec &spec) const
    {
        QStringList out;
        for (const ExportColumnConfig &c : spec.configs)
            out.append(c.columnId + (c.exported ? QString() : QStringLiteral("-")));
        return out;
    }
    // Null when the content on top is of another type.
    ExportEditor *exportEditor() { return qobject_cast<ExportEditor *>(nav->topRoute()->content()); }
};

TEST_F(OutputTest, ANewOutputStartsAsACsvOfTheMainTableWithEveryColumnTicked)
{
    open();
    showTab(2);
    editor->scaffold()->fields().addActions.first().action(editor);
    settle();
    ExportEditor *e = exportEditor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->workingCopy().table, mainTableName());
    EXPECT_EQ(e->workingCopy().format, QStringLiteral("csv"));
    EXPECT_EQ(e->workingCopy().sheetName, QStringLiteral("Sheet1"));
    EXPECT_EQ(configIds(e->workingCopy()), (QStringList{"a", "b", "c"}));
    // The new export has no file name yet, and that alone holds Save back: typing one below is
    // enough to enable it.
    EXPECT_FALSE(e->canSave());
    type(QStringLiteral("file_name"), QStringLiteral("report"));
    EXPECT_TRUE(e->canSave());
    click(QStringLiteral("saveButton"));
    settleWrites();
    ASSERT_EQ(stored().exports.size(), 1);
    EXPECT_EQ(stored().exports[0].fileName, QStringLiteral("report"));
}

TEST_F(OutputTest, ColumnsAddedSinceShowUntickedAndSwitchingTablesTicksNewOnes)
{
    Stage adder = addColumnStage(QStringLiteral("Add"), QStringLiteral("extra"), QStringLiteral("x1"));
    adder.saveAs = QStringLiteral("saved");
    // Keeps x1 out of the main table, so that it exists in "saved" only and switching tables makes
    // a difference.
    adder.applyMain = false;
    pipeline->stages = {adder};
    ExportSpec spec(mainTableName(), QStringLiteral("csv"));
    spec.fileName = QStringLiteral("out");
    // Only b is configured, though the main table has a, b and c. The other two must come after
    // it, unticked, as "a-" and "c-".
    spec.configs = {ExportColumnConfig(QStringLiteral("b"))};
    pipeline->exports = {spec};
    open();
    showTab(2);
    editor->findChild<OutputList *>()->editExport(0);
    settle();
    ExportEditor *e = exportEditor();
    EXPECT_EQ(configIds(e->workingCopy()), (QStringList{"b", "a-", "c-"}));
    e->selectSourceTable(QStringLiteral("saved"));
    // x1 is new with this table, so it arrives ticked, while a and c keep the unticked state they
    // had.
    EXPECT_EQ(configIds(e->workingCopy()), (QStringList{"b", "a-", "c-", "x1"}));
    // Choosing the same table again must not add x1 a second time.
    e->selectSourceTable(QStringLiteral("saved"));
    EXPECT_EQ(configIds(e->workingCopy()), (QStringList{"b", "a-", "c-", "x1"}));
    // The main table has no x1, so its entry goes again and the others keep their order and ticks.
    e->selectSourceTable(mainTableName());
    EXPECT_EQ(configIds(e->workingCopy()), (QStringList{"b", "a-", "c-"}));
    // The target counts positions before the removal: b leaves index 0 of three, so slot 3 is the
    // end and b lands at index 2.
    e->moveColumn(0, 3);
    EXPECT_EQ(configIds(e->workingCopy()), (QStringList{"a-", "c-", "b"}));
}

TEST_F(OutputTest, TheNameFormulasOfferTheChosenTablesColumnsAtOnce)
{
    Stage adder = addColumnStage(QStringLiteral("Add"), QStringLiteral("extra"), QStringLiteral("x1"));
    adder.saveAs = QStringLiteral("saved");
    adder.applyMain = false;
    pipeline->stages = {adder};
    ExportSpec spec(mainTableName(), QStringLiteral("xlsx"));
    // Both names are formulas on x1, a column the main table lacks, so the formula pages must
    // follow the table chosen below.
    spec.fileName = spec.sheetName = QStringLiteral("=COLUMN(\"x1\")");
    spec.fileNameFormula = spec.sheetNameFormula = true;
    pipeline->exports = {spec};
    open();
    showTab(2);
    editor->findChild<OutputList *>()->editExport(0);
    settle();
    auto *table = top<QComboBox>(QStringLiteral("source_table"));
    ASSERT_TRUE(table);
    // Emitted by hand because QComboBox sends activated only for a choice made by the user, not
    // when the index is set from code.
    Q_EMIT table->activated(table->findData(QStringLiteral("saved")));
    settle();
    for (const char *key : {"file_name", "sheet_name"}) {
        auto *field = top<FormulaTextField>(QString::fromLatin1(key));
        ASSERT_TRUE(field) << key;
        // Return in the field opens the formula page, which the cast below expects on top.
        QTest::keyClick(field->field()->lineEdit(), Qt::Key_Return);
        settle();
        auto *page = qobject_cast<FormulaEditorPage *>(nav->topRoute()->content());
        ASSERT_TRUE(page) << key;
        QStringList offered;
        for (QWidget *option : page->findChildren<QWidget *>(QStringLiteral("formula_option")))
            offered << option->accessibleName();
        // Options are matched by the column's name, "extra", and not by its id x1.
        EXPECT_TRUE(offered.contains(QStringLiteral("extra"))) << key << ": " << offered.join(u',').toStdString();
        // Back to the export editor, where the next field is looked up.
        nav->pop();
        settle();
    }
}

TEST_F(OutputTest, AnUnknownTableShowsNoTableAndItsColumnsAsUnknown)
{
    ExportSpec spec(QStringLiteral("vanished"), QStringLiteral("csv"));
    spec.fileName = QStringLiteral("out");
    spec.configs = {ExportColumnConfig(QStringLiteral("gone"))};
    pipeline->exports = {spec};
    open();
    showTab(2);
    editor->findChild<OutputList *>()->editExport(0);
    settle();
    // -1 is a combo box with nothing selected: the missing table is not replaced by the first one
    // in the list.
    EXPECT_EQ(top<QComboBox>(QStringLiteral("source_table"))->currentIndex(), -1);
    EXPECT_TRUE(top(QStringLiteral("gone"))->findChild<QAbstractButton *>(QStringLiteral("remove_column")));
}

TEST_F(OutputTest, TitlesNameTheFileFormatAndSheet)
{
    struct Case {
        QString format, sheet, title;
    };
    // The sheet is part of the title for xlsx only; the csv case has a sheet name too and must not
    // show it.
    const Case cases[] = {{"csv", "Sheet1", "report.csv"}, {"xlsx", "Sums", "report.xlsx: Sums"}};
    for (const Case &c : cases) {
        ExportSpec spec(mainTableName(), c.format);
        spec.fileName = QStringLiteral("report");
        spec.sheetName = c.sheet;
        pipeline->exports = {spec};
        open();
        showTab(2);
        auto *title = editor->findChild<QLabel *>(QStringLiteral("output_title"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->toolTip(), c.title);
        nav->pop();
        settle();
    }
}

TEST_F(OutputTest, AJsonExportStillNeedsASheetName)
{
    ExportSpec spec(mainTableName(), QStringLiteral("json"));
    spec.fileName = QStringLiteral("out");
    pipeline->exports = {spec};
    open();
    showTab(2);
    editor->findChild<OutputList *>()->editExport(0);
    settle();
    // The field is hidden but still exists, which is why top() finds it and type() can empty it
    // below. The spec sets no sheet name here, and what it starts with is enough to save.
    EXPECT_FALSE(top(QStringLiteral("sheet_name"))->isVisible());
    EXPECT_TRUE(exportEditor()->canSave());
    type(QStringLiteral("sheet_name"), QString());
    EXPECT_FALSE(exportEditor()->canSave());
}

} // namespace
} // namespace qv
