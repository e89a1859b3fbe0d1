// The column picker in its three forms and its column list.
#include "core/formula/editor/column_picker_field.h"

#include "support/widget_test_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {
namespace {

using PickerTest = test::NavigatorFixture;

// The tests rely on name and id differing: rows and fields show "Name" and "Total", while the
// callback below collects the ids "n" and "t".
QList<ColumnDefinition> columns()
{
    return {ColumnDefinition(QStringLiteral("Name"), ColumnType::text, QStringLiteral("n")),
            ColumnDefinition(QStringLiteral("Total"), ColumnType::number, QStringLiteral("t"))};
}

TEST_F(PickerTest, TheFormFollowsChipThenLayoutAndShowsASelectionOutsideTheList)
{
    const ColumnDefinition outside(QStringLiteral("Gone"), ColumnType::date, QStringLiteral("g"));
    struct Case {
        bool chip, asDialog;
        ColumnPickerField::Form form;
    };
    // The first case sets both flags and still expects the chip, so asDialog counts only when chip
    // is false.
    for (const Case &c :
         {Case{true, true, ColumnPickerField::Form::chip}, Case{false, true, ColumnPickerField::Form::dropDown},
          Case{false, false, ColumnPickerField::Form::field}}) {
        ColumnPickerField::Fields f;
        f.columns = columns();
        f.selected = outside;
        f.chip = c.chip;
        f.asDialog = c.asDialog;
        ColumnPickerField picker(f);
        EXPECT_EQ(picker.form(), c.form);
        EXPECT_EQ(picker.shownText(), QStringLiteral("Gone"));
        if (c.form == ColumnPickerField::Form::field) {
            EXPECT_EQ(picker.findChild<QLineEdit *>()->text(), QStringLiteral("Gone"));
        }
        // "Gone" is not among the two columns, so the combo box has no entry to make current and
        // stays at -1, although shownText() still gives the name.
        if (c.form == ColumnPickerField::Form::dropDown) {
            EXPECT_EQ(picker.findChild<QComboBox *>()->currentIndex(), -1);
        }
    }
}

TEST_F(PickerTest, TheListReportsTheTappedColumnAndTheDropDownOpensNoList)
{
    QStringList chosen;
    ColumnPickerField::Fields f;
    f.columns = columns();
    f.showType = true;
    f.onChanged = [&](const ColumnDefinition &c) { chosen.append(c.id); };
    auto *field = new ColumnPickerField(f, root);
    field->openList();
    settle();
    // Depth 1 is the page the fixture starts with; the list is a second route on top of it.
    ASSERT_EQ(nav->depth(), 2);
    const QList<QPushButton *> rows =
        nav->topRoute()->content()->findChildren<QPushButton *>(QStringLiteral("column_row"));
    ASSERT_EQ(rows.size(), 2);
    QStringList texts;
    for (QLabel *l : rows[1]->findChildren<QLabel *>())
        texts.append(l->text());
    // With showType set, a row has a second label that holds the column's type.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Total"), QStringLiteral("number")}));
    rows[1]->click();
    settle();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("t")});
    EXPECT_EQ(nav->depth(), 1);

    // Only the columns change here. The list must still open, without rows, so that the pop()
    // below has a route to remove.
    f.columns = {};
    auto *empty = new ColumnPickerField(f, root);
    empty->openList();
    settle();
    EXPECT_TRUE(nav->topRoute()->content()->findChildren<QPushButton *>(QStringLiteral("column_row")).isEmpty());
    nav->pop();
    settle();

    f.asDialog = true;
    auto *menu = new ColumnPickerField(f, root);
    menu->openList();
    settle();
    // This form pushes no route. The depth can tell that only because the empty list was popped
    // before.
    EXPECT_EQ(nav->depth(), 1);
}

} // namespace
} // namespace qv
