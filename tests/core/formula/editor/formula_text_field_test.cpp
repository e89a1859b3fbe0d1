/*
 * Drives a formula text field with simulated keys and clicks and checks the line edit, the last
 * reported value and mode, and the depth of the page stack. The field's callback fills the shared
 * report list, while openPage finds the editor page that typing or clicking pushed. That page
 * appears only after queued events have run, so settle stands between an action and the checks on
 * its outcome.
 */
#include "core/formula/editor/formula_text_field.h"

#include "editor_test_fixture.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace qv {
namespace {

class FormulaTextFieldTest : public test::EditorFixture {
protected:
    FormulaTextField *makeField(const QString &value, bool formula)
    {
        auto *f = new FormulaTextField(
            columns, variables, false, value, formula, "File name",
            [this](const QString &text, bool isFormula) {
                reports.append({text, isFormula});
            },
            nullptr, root);
        root->layout()->addWidget(f);
        f->show();
        settle();
        return f;
    }

    QLineEdit *edit(FormulaTextField *f) const { return f->field()->lineEdit(); }
    // The cast gives null when the top content is not an editor page, so tests assert the result
    // before using it.
    FormulaEditorPage *openPage() const { return qobject_cast<FormulaEditorPage *>(topContent()); }

    // Pairs of reported value and formula flag, oldest first. Every field made in one test appends
    // to this same list.
    QList<std::pair<QString, bool>> reports;
};

TEST_F(FormulaTextFieldTest, PlainEditsAndTheEqualSign)
{
    // The rows separate what is typed from what the field keeps. For "=1+" the first key switches
    // to formula mode and makes the edit read-only, so "1" and "+" are dropped and "=" remains. In
    // "a=b" the sign is not the first character, so the field stays plain.
    struct Case {
        QString typed;
        QString value;
        bool formula;
        bool opensPage;
    } cases[] = {
        {"report", "report", false, false},
        {"a=b", "a=b", false, false},
        {"=", "=", true, true},
        {"=1+", "=", true, true}, // keys after the "=" reach a read-only field and change nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Without the reset, last() could return a report from the previous case and hide a
        // missing one.
        reports.clear();
        FormulaTextField *f = makeField("", false);
        EXPECT_EQ(edit(f)->placeholderText(), "To use formula, start with an equal(=)");
        QTest::keyClicks(edit(f), c.typed);
        // The page opens after the keystroke's signal has returned, not inside it.
        EXPECT_EQ(nav->depth(), 1);
        settle();
        EXPECT_EQ(f->value(), c.value);
        EXPECT_EQ(f->isFormula(), c.formula);
        // Must be an assertion that stops the test, since last() on an empty list is invalid.
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(reports.last(), std::make_pair(c.value, c.formula));
        EXPECT_EQ(nav->depth(), c.opensPage ? 2 : 1);
        if (c.opensPage) {
            ASSERT_TRUE(openPage());
            // The field holds "=" but the page starts empty, because the page's text leaves the
            // sign out.
            EXPECT_EQ(openPage()->text(), "");
            // Closed without saving: the typed text stays, "=" included, in formula mode.
            QTest::mouseClick(openPage()->scaffold()->cancelButton(), Qt::LeftButton);
            settle();
            EXPECT_EQ(edit(f)->text(), "=");
            EXPECT_TRUE(f->isFormula());
            EXPECT_TRUE(edit(f)->isReadOnly());
        }
        // Takes the field out of root and its layout, so the next case starts with a single new
        // field.
        delete f;
    }
}

TEST_F(FormulaTextFieldTest, SavedFormulaIsReportedWholeAndShownWithoutItsSign)
{
    FormulaTextField *f = makeField("", false);
    QTest::keyClicks(edit(f), "=");
    settle();
    FormulaEditorPage *page = openPage();
    ASSERT_TRUE(page);
    // Inserts COLUMN("colP"), and the keys that follow add "*2" behind it.
    page->insertOption(page->allOptions().first());
    QTest::keyClicks(page->input(), "*2");
    QTest::mouseClick(page->scaffold()->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(reports.last(), std::make_pair(QString(R"(=COLUMN("colP")*2)"), true));
    EXPECT_EQ(edit(f)->text(), R"(COLUMN("colP")*2)");
    EXPECT_TRUE(edit(f)->isReadOnly());
    EXPECT_TRUE(f->clearButton()->isVisible());

    // A click in formula mode opens the page on the current formula.
    QTest::mouseClick(edit(f), Qt::LeftButton);
    settle();
    ASSERT_TRUE(openPage());
    // storedFormula() includes the leading "=", unlike text(), which is checked without it
    // elsewhere.
    EXPECT_EQ(openPage()->storedFormula(), R"(=COLUMN("colP")*2)");
    QTest::mouseClick(openPage()->scaffold()->cancelButton(), Qt::LeftButton);
    settle();

    // The clear button: "" and plain mode, editable with its hint again.
    QTest::mouseClick(f->clearButton(), Qt::LeftButton);
    settle();
    // A null QString equals an empty one, so this accepts either form of the cleared value.
    EXPECT_EQ(reports.last(), std::make_pair(QString(), false));
    EXPECT_FALSE(edit(f)->isReadOnly());
    EXPECT_EQ(edit(f)->text(), "");
    EXPECT_EQ(edit(f)->placeholderText(), "To use formula, start with an equal(=)");
    EXPECT_FALSE(f->clearButton()->isVisible());
    EXPECT_EQ(nav->depth(), 1);
}

// The flag passed in sets the mode, not the text: the same "=1+2" is shown as "1+2" and locked
// with the flag, and whole and editable without it.
TEST_F(FormulaTextFieldTest, OwnerFlagDecidesTheInitialMode)
{
    FormulaTextField *formula = makeField("=1+2", true);
    EXPECT_EQ(edit(formula)->text(), "1+2");
    EXPECT_TRUE(edit(formula)->isReadOnly());

    // Not flagged as a formula: a plain field showing the whole value; the next edit opens the page.
    FormulaTextField *plain = makeField("=1+2", false);
    EXPECT_EQ(edit(plain)->text(), "=1+2");
    EXPECT_FALSE(edit(plain)->isReadOnly());
    // Puts the cursor behind the last character, so that "3" turns "=1+2" into "=1+23" wherever
    // the cursor was before.
    QTest::keyClick(edit(plain), Qt::Key_End);
    QTest::keyClicks(edit(plain), "3");
    settle();
    EXPECT_EQ(reports.last(), std::make_pair(QString("=1+23"), true));
    ASSERT_TRUE(openPage());
    EXPECT_EQ(openPage()->text(), "1+23");
}

} // namespace
} // namespace qv
