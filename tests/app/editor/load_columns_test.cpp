// "Load columns from file": the source chooser, the load dialog and the columns it gives.
#include "editor_fixture.h"

#include "platform/channel/detached_task.h"
#include "support/fixture_files.h"
#include "tables/ui/input_source_chooser.h"

#include <QComboBox>

namespace qv {
namespace {

// Drives "Load columns from file" from the editor through to the stored pipeline, with a fake
// chooser handing over the files. startLoad queues a file, opens the source chooser, picks the
// local file and returns once the load form or an error is up; each test then saves, cancels or
// reads the error. columnNames reads the pipeline in memory and stored() the written one, so
// settleWrites has to run between a save and either check.
class LoadColumnsTest : public test::EditorFixture {
protected:
    void startLoad(const QString &name, const QByteArray &bytes)
    {
        // Queued before the click on run_local, which is the step that asks the chooser for a
        // file.
        chooser->files.append(test::FakeFileChooser::File{name, bytes});
        editor->loadColumns();
        settle();
        click(QStringLiteral("run_local"));
        // A load ends in the form or in an error. Waiting for the form alone would run into the
        // timeout for a file that cannot be read.
        test::waitUntil([&] { return top(QStringLiteral("load_columns_form")) || !errorShown().isEmpty(); });
        settle();
    }
    QStringList columnNames() const
    {
        QStringList out;
        for (const ColumnDefinition &c : pipeline->input.columns)
            out.append(c.name);
        return out;
    }
};

TEST_F(LoadColumnsTest, TheChooserOffersTheEmptyTableOnlyWhenAskedAndLogsEveryOpening)
{
    open();
    for (bool allowEmpty : {false, true}) {
        runDetached(chooseInputSource(editor, false, {chooser, analytics}, allowEmpty, {}));
        settle();
        // Presence is compared with the flag, so the first round proves the entry absent and the
        // second proves it there.
        EXPECT_EQ(top(QStringLiteral("run_empty")) != nullptr, allowEmpty);
        // Each choice is whole on screen (nothing over it, nothing cut by the sheet or the window)
        // and apart from the other.
        QList<QRect> shown;
        for (const QString &name : {QStringLiteral("run_local"), QStringLiteral("run_empty")}) {
            QWidget *choice = top(name);
            if (!choice)
                continue;
            EXPECT_EQ(choice->visibleRegion(), QRegion(choice->rect())) << name.toStdString();
            // Mapped into the navigator's coordinates, so that a choice can be compared with the
            // window and with the other choice.
            const QRect onScreen(choice->mapTo(nav.get(), QPoint(0, 0)), choice->size());
            EXPECT_TRUE(nav->rect().contains(onScreen)) << name.toStdString();
            for (const QRect &other : std::as_const(shown))
                EXPECT_FALSE(other.intersects(onScreen)) << name.toStdString();
            shown.append(onScreen);
        }
        nav->pop();
        settle();
    }
    EXPECT_EQ(events().count(QStringLiteral("OpenSelector")), 2);
}

TEST_F(LoadColumnsTest, ACsvReplacesTheColumnsAndKeepsTheVariables)
{
    open();
    startLoad(QStringLiteral("DATA.CSV"), QByteArray("a,b\n1,x\n"));
    ASSERT_TRUE(top(QStringLiteral("load_columns_form")));
    EXPECT_FALSE(top(QStringLiteral("select_sheet")));
    // A number typed and then cleared must count as no rows skipped: with 2 still in force, this
    // two-line file would have no header left.
    type(QStringLiteral("skip_rows"), QStringLiteral("2"));
    type(QStringLiteral("skip_rows"), QString());
    click(QStringLiteral("saveButton"));
    settleWrites();
    EXPECT_EQ(columnNames(), (QStringList{"a", "b"}));
    EXPECT_EQ(pipeline->input.variables.size(), 1);
    EXPECT_EQ(stored().input.columns.size(), 2);
    EXPECT_TRUE(events().contains(QStringLiteral("FinishFilePicker")));
}

TEST_F(LoadColumnsTest, CancelOrAClickOutsideChangesNothing)
{
    open();
    for (bool cancel : {true, false}) {
        startLoad(QStringLiteral("d.csv"), QByteArray("x,y\n"));
        if (cancel)
            click(QStringLiteral("cancelButton"));
        else
            nav->pop();
        settleWrites();
        EXPECT_EQ(columnNames(), (QStringList{"a", "b", "c"}));
    }
}

TEST_F(LoadColumnsTest, AWorkbookOfSeveralSheetsOffersThemAll)
{
    open();
    startLoad(QStringLiteral("book.xlsx"),
              test::readFixture(QStringLiteral("tables/fixtures/xlsx/openpyxl_typed.xlsx")));
    auto *sheets = top<QComboBox>(QStringLiteral("select_sheet"));
    ASSERT_TRUE(sheets);
    EXPECT_EQ(sheets->count(), 3);
    EXPECT_EQ(sheets->currentIndex(), 0);
    click(QStringLiteral("saveButton"));
    settleWrites();
    EXPECT_FALSE(pipeline->input.columns.isEmpty()) << errorShown().toStdString();
}

TEST_F(LoadColumnsTest, UnreadableFilesShowWhyAndKeepTheColumns)
{
    // One header line of 101 names, c0 to c100. The form opens for it, and the error is expected
    // only after Save.
    QByteArray wide;
    for (int i = 0; i < 101; ++i)
        wide += (i ? "," : "") + QByteArray("c") + QByteArray::number(i);
    open();
    startLoad(QStringLiteral("none.xlsx"), test::readFixture(QStringLiteral("tables/fixtures/xlsx/no_sheets.xlsx")));
    EXPECT_FALSE(errorShown().isEmpty());
    // Closes the first error, so that the errorShown() below can only be about the wide file.
    nav->pop();
    settle();
    startLoad(QStringLiteral("wide.csv"), wide + "\n");
    click(QStringLiteral("saveButton"));
    settleWrites();
    EXPECT_FALSE(errorShown().isEmpty());
    EXPECT_EQ(columnNames(), (QStringList{"a", "b", "c"}));
}

} // namespace
} // namespace qv
