/*
 * Opens the value editor of a chip by clicking it, types into it, and checks what lands in the
 * variables map under the column's id. The map is shared between chip and test, so a test can seed
 * a value before opening and read the result while the editor is still open. The chip's callback
 * only raises a counter, which shows how often a change was announced. The last test covers the
 * palette tile instead, with its insert click and its help dialog.
 */
#include "core/formula/editor/test_value_chip.h"

#include "core/datetime/civil_time.h"
#include "core/formula/editor/date_time_field.h"
#include "core/formula/editor/formula_option_tile.h"
#include "editor_test_fixture.h"
#include "ui/common/navigation/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QToolButton>

namespace qv {
namespace {

using test::track;

class TestValueChipTest : public test::EditorFixture {
protected:
    // A chip for `definition` on the root page, counting its change calls.
    TestValueChip *chipFor(const ColumnDefinition &definition)
    {
        auto *chip = new TestValueChip(
            definition, values, [this] { ++changes; }, false, root);
        root->layout()->addWidget(chip);
        chip->show();
        settle();
        return chip;
    }

    // Returns null if no line edit with that object name is on top. The date test needs a
    // DateTimeField under the same name, so it does the click and the lookup itself.
    QLineEdit *openEditor(TestValueChip *chip)
    {
        QTest::mouseClick(chip, Qt::LeftButton);
        settle();
        QWidget *top = topContent();
        return top ? top->findChild<QLineEdit *>("test_value_input") : nullptr;
    }

    std::shared_ptr<FormulaVariables> values = std::make_shared<FormulaVariables>();
    // The test framework builds a new fixture for each test, so the count starts at zero every
    // time.
    int changes = 0;
};

TEST_F(TestValueChipTest, NumberInputStoresNumbersOnly)
{
    // Typing is filtered by character first and then read as a number. The minus of "-3" is
    // dropped and 3 is stored; "1e5" loses its letter and becomes 15. "2.5.1" and "." pass the
    // filter but are not numbers, so nothing stays stored.
    struct Case {
        QString typed;
        QString shown;                // what the input holds: only digits and points get in
        std::optional<double> stored; // none: no value under the id
    } cases[] = {
        {"2.5", "2.5", 2.5}, {"2.5.1", "2.5.1", std::nullopt}, {"-3", "3", 3.0},
        {"1e5", "15", 15.0}, {".", ".", std::nullopt},
    };
    TestValueChip *chip = chipFor(columns[0]);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Seeded again for every case, since the previous one changed or removed the value. It
        // also means that a missing entry afterwards proves the bad text removed it.
        values->insert("colP", FormulaValue::real(1.0));
        QLineEdit *input = openEditor(chip);
        ASSERT_TRUE(input);
        // It starts with the current value's text.
        EXPECT_EQ(input->text(), "1.0");
        EXPECT_TRUE(input->hasFocus());
        // With everything selected, the first key replaces "1.0" instead of adding to it.
        input->selectAll();
        QTest::keyClicks(input, c.typed);
        EXPECT_EQ(input->text(), c.shown);
        if (c.stored)
            EXPECT_EQ(values->value("colP").asReal(), *c.stored);
        else
            EXPECT_FALSE(values->contains("colP"));
        // The editor has to be closed before the next round can click the chip again.
        QTest::keyClick(topContent(), Qt::Key_Escape);
        settle();
    }
}

TEST_F(TestValueChipTest, UpdateAndDismissalBothKeepTheValueAndCallBack)
{
    TestValueChip *chip = chipFor(columns[1]);
    QLineEdit *input = openEditor(chip);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->text(), "");
    QTest::keyClicks(input, "Ada");
    // The value is in the map before "Update" is pressed, so the button is not what stores it.
    EXPECT_EQ(values->value("colN").asText(), "Ada");
    auto *update = topContent()->findChild<QPushButton *>("saveButton");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->text(), "Update");
    // No Cancel button.
    EXPECT_FALSE(topContent()->findChild<QPushButton *>("cancelButton"));
    QTest::mouseClick(update, Qt::LeftButton);
    settle();
    EXPECT_EQ(changes, 2); // "Update", then the close
    EXPECT_EQ(nav->depth(), 1);

    // Restarting the count lets the next check cover the dismissal alone, which calls back once
    // rather than twice.
    changes = 0;
    input = openEditor(chip);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->text(), "Ada");
    QTest::keyClicks(input, "!");
    QTest::keyClick(topContent(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(values->value("colN").asText(), "Ada!");
}

TEST_F(TestValueChipTest, DateEditorStartsAtTheValueOrNow)
{
    const ColumnDefinition when("When", ColumnType::date, QString("colD"));
    TestValueChip *chip = chipFor(when);
    QTest::mouseClick(chip, Qt::LeftButton);
    settle();
    auto *field = topContent()->findChild<DateTimeField *>("test_value_input");
    ASSERT_TRUE(field);
    // The editor read the clock a little earlier than this line does, so a difference of up to
    // five seconds either way is accepted.
    EXPECT_LE(std::abs(field->dateTime().secsTo(wallDateTime({currentMicros(), false}))), 5);
    QTest::keyClick(topContent(), Qt::Key_Escape);
    settle();

    // The buttons below must show these same parts, 2021-03-04 and 05:06:07, without any time zone
    // shift.
    values->insert("colD", localDateTimeValue(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC)));
    QTest::mouseClick(chip, Qt::LeftButton);
    settle();
    field = topContent()->findChild<DateTimeField *>("test_value_input");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->dateButton()->text(), "2021-03-04");
    EXPECT_EQ(field->timeButton()->text(), "05:06:07");
    // Closed while the fixture that counts the calls still lives.
    QTest::keyClick(topContent(), Qt::Key_Escape);
    settle();
    // One call for each of the two dismissals; opening the editor and seeding the map add none.
    EXPECT_EQ(changes, 2);
}

TEST_F(TestValueChipTest, PaletteTileHelpForFunctionsOnly)
{
    int inserted = 0;
    // The column option carries no FunctionHelp, and that is the difference that leaves its tile
    // without a help button.
    FormulaInputOption column{"Price", FormulaInputOptionType::column, "colP", 0, std::nullopt, 0};
    FormulaInputOption function{
        "SUM",       FormulaInputOptionType::function, "", 0, FunctionHelp{"Adds the `numbers`.", "SUM(1, 2)", "3"},
        std::nullopt};
    auto *a = new FormulaOptionTile(
        column, [&](const FormulaInputOption &) { ++inserted; }, false, root);
    auto *b = new FormulaOptionTile(
        function, [&](const FormulaInputOption &) { ++inserted; }, false, root);
    root->layout()->addWidget(a);
    root->layout()->addWidget(b);
    settle();
    EXPECT_FALSE(a->helpButton());
    ASSERT_TRUE(b->helpButton());
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_EQ(inserted, 1);
    QTest::mouseClick(b->helpButton(), Qt::LeftButton);
    settle();
    // The help button sits on the tile, yet its click must not count as a click on the tile, so
    // the count stays at 1.
    EXPECT_EQ(inserted, 1);
    QWidget *help = topContent()->findChild<QWidget *>("function_help");
    ASSERT_TRUE(help);
    QStringList texts;
    // Labels may hold markup, so each is reduced to plain text first; the backticks around
    // "numbers" are gone from the expected text. The list is compared in order, so the labels must
    // also be found in reading order.
    for (QLabel *l : help->findChildren<QLabel *>())
        texts << QTextDocumentFragment::fromHtml(l->text()).toPlainText();
    EXPECT_EQ(texts, (QStringList{"Adds the numbers.", "Example input: SUM(1, 2)", "Example output: 3"}));
    EXPECT_FALSE(topContent()->findChild<QPushButton *>("saveButton"));
}

} // namespace
} // namespace qv
