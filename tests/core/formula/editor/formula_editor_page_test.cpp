/*
 * Tests the formula editor page from opening a stored formula to handing the edited one back.
 * COLUMN and VAR calls become single characters drawn as chips, the palette follows the word
 * before the caret, and a delayed check sets the error, its range, the preview and the state of
 * Save. openPage() collects saved texts in `saved` and the page's closing in `closed`. Typing only
 * starts the delay, so a test that reads the result of an edit first calls waitForValidation() or
 * presses Save, which checks at once. The delay is shared by all open pages.
 */
#include "core/formula/editor/formula_editor_page.h"

#include "core/formula/editor/formula_option_tile.h"
#include "core/formula/editor/test_value_chip.h"
#include "core/formula/parsed_formula.h"
#include "editor_test_fixture.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/snack_bar.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"

#include <QLabel>
#include <QPushButton>

namespace qv {
namespace {

using test::track;

// The helpers act on the page they are given, while `saved` and `closed` belong to the fixture and
// are shared by the pages one test opens.
class FormulaEditorPageTest : public test::EditorFixture {
protected:
    // May be called several times in a test; a new page then lies on top of the ones still open.
    // Without testValues the page works with sample values of its own.
    FormulaEditorPage *openPage(const QString &formula, FormulaVariables *testValues = nullptr)
    {
        auto *page = new FormulaEditorPage(
            columns, variables, false, formula, [this](const QString &f) { saved << f; }, testValues);
        // Overwritten on each call, so `closed` speaks of the page opened last.
        closed = track(openScreen(root, false, page));
        settle();
        return page;
    }

    // The keys go straight to this page's input, so a page covered by another one can be typed in
    // too.
    void type(FormulaEditorPage *page, const QString &keys) { QTest::keyClicks(page->input(), keys); }

    // An ASSERT in a helper only leaves the helper, so the calling test goes on after a failure
    // here.
    void pressSave(FormulaEditorPage *page)
    {
        QPushButton *save = page->scaffold()->saveButton();
        ASSERT_TRUE(save);
        QTest::mouseClick(save, Qt::LeftButton);
        settle();
    }

    static QStringList labels(const QList<FormulaInputOption> &options)
    {
        QStringList out;
        for (const FormulaInputOption &o : options)
            out << o.label;
        return out;
    }

    // Texts handed to the save callback, oldest first. It grows across pages until a test empties
    // it.
    QStringList saved;
    std::shared_ptr<test::Outcome<QVariant>> closed;
};

// The cases cover a repeated reference, a lower case call, an unknown id, and two calls that are
// not plain references. Save writes the name in upper case and puts "=" in front: column("colP")
// comes back as =COLUMN("colP").
TEST_F(FormulaEditorPageTest, OpeningTurnsReferenceCallsIntoChips)
{
    struct Case {
        QString formula;
        QString text; // editor text expected
        int chips;
        std::optional<QString> saved; // none: the text does not parse, so Save keeps the page open
    } cases[] = {
        // Save without edits hands the formula back as it came in.
        {R"(COLUMN("colP")+COLUMN("colP"))", refChar(0) + "+" + refChar(0), 2, R"(=COLUMN("colP")+COLUMN("colP"))"},
        {R"(column("colP"))", refChar(0), 1, R"(=COLUMN("colP"))"},
        {R"(VAR("varR") * COLUMN("zz"))", refChar(0) + " * " + refChar(1), 2, R"(=VAR("varR") * COLUMN("zz"))"},
        {R"(COLUMN("a","b"))", R"(COLUMN("a","b"))", 0, std::nullopt},
        {"COLUMN(x)", "COLUMN(x)", 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula.toStdString());
        FormulaEditorPage *page = openPage(c.formula);
        EXPECT_EQ(page->text(), c.text);
        // Chips are counted by occurrence: the same column twice gives one character but two
        // chips.
        EXPECT_EQ(page->input()->chips().size(), c.chips);
        // Picks out the first case only. The VAR case has two chips as well, but they stand for
        // different references.
        if (c.chips == 2 && c.formula.startsWith("COLUMN")) {
            // Both chips read the column's name and stand for the same character.
            for (int offset : {0, 2})
                EXPECT_EQ(qobject_cast<TestValueChip *>(page->input()->chipAt(offset))->text(), "Price");
        }
        pressSave(page);
        // A text that does not parse must not reach the callback.
        EXPECT_EQ(saved.size(), c.saved ? 1 : 0);
        if (c.saved) {
            EXPECT_EQ(saved.takeFirst(), *c.saved);
        } else {
            // Left as text, such a call is parsed as the parser decides.
            EXPECT_EQ(page->errorMessage(), parseFormula(c.formula).error->message);
            // Save left the page open, so it is cancelled here; either way the check after the
            // branch finds it closed.
            QTest::mouseClick(page->scaffold()->cancelButton(), Qt::LeftButton);
            settle();
        }
        EXPECT_TRUE(closed->done);
        saved.clear();
    }
}

TEST_F(FormulaEditorPageTest, UnknownReferenceReadsUnknownColumnAndOpensNothing)
{
    FormulaEditorPage *page = openPage(R"(COLUMN("zz"))");
    auto *chip = qobject_cast<TestValueChip *>(page->input()->chipAt(0));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "Unknown column");
    // Compared before and after the click, so the test does not depend on how many routes an open
    // page takes.
    const int depth = nav->depth();
    clickElement(page->input(), 0);
    settle();
    EXPECT_EQ(nav->depth(), depth);
}

TEST_F(FormulaEditorPageTest, FortyFirstDistinctReferenceStaysTextAndIsRefusedFromThePalette)
{
    QStringList calls;
    // Forty-one different ids: c0 to c39 get a character each, and c40 finds none left and stays
    // as written.
    for (int i = 0; i < 41; ++i)
        calls << QStringLiteral("COLUMN(\"c%1\")").arg(i);
    FormulaEditorPage *page = openPage(calls.join("+"));
    EXPECT_EQ(page->referenceMap().size(), 40);
    EXPECT_TRUE(page->text().endsWith(R"(COLUMN("c40"))"));
    const QString before = page->text();
    const int caret = page->input()->cursorPosition();
    page->insertOption(page->allOptions().first()); // Price, a 41st distinct reference
    EXPECT_EQ(page->text(), before);
    // The refusal comes before anything is replaced, so the caret has not moved either.
    EXPECT_EQ(page->input()->cursorPosition(), caret);
    auto *bar = nav->findChild<SnackBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->message(), "At most 40 different columns, variables or date tokens fit in one text.");
}

TEST_F(FormulaEditorPageTest, PaletteFollowsTheWordAtTheCaret)
{
    FormulaEditorPage *page = openPage("");
    // The size of the full list, used below to recognise an unfiltered palette.
    const int everything = page->allOptions().size();
    // Columns, variables, then the registry's visible functions; the hidden ones are left out.
    EXPECT_EQ(labels(page->allOptions()).mid(0, 3), (QStringList{"Price", "Name", "Rate"}));
    for (const QString hidden : {"COLUMN", "VAR", "DTEQ", "DTGT", "DTLT", "DTGTE", "DTLTE"})
        EXPECT_FALSE(labels(page->allOptions()).contains(hidden)) << hidden.toStdString();

    type(page, "eq");
    // The match ignores case and may lie inside a name: EQ starts with the word and comes first,
    // SEQUENCE and SEQPICK contain it from their second letter.
    EXPECT_EQ(labels(page->visibleOptions()), (QStringList{"EQ", "SEQUENCE", "SEQPICK"}));
    EXPECT_EQ(page->word(), "eq");
    EXPECT_TRUE(page->palette()->isVisibleTo(page));
    type(page, "(");
    // The parenthesis ends the word, and an empty word filters nothing out.
    EXPECT_EQ(page->visibleOptions().size(), everything);
    // Right after a chip nothing matches and the palette is left out.
    page->insertOption(page->allOptions().first());
    EXPECT_EQ(page->text(), "eq(" + refChar(0));
    EXPECT_TRUE(page->visibleOptions().isEmpty());
    // Asks whether the palette itself is hidden inside the page, whatever the page's own
    // visibility.
    EXPECT_FALSE(page->palette()->isVisibleTo(page));
    type(page, " ");
    EXPECT_EQ(page->visibleOptions().size(), everything);
    type(page, "pR");
    // Functions may contain "pr" too, so only the first place is checked.
    EXPECT_EQ(labels(page->visibleOptions()).first(), "Price");
}

TEST_F(FormulaEditorPageTest, TheDialogKeepsItsHeightWhileNoEntryMatchesAlsoThroughARestyle)
{
    // openPage() passes false in the two places that take true here, so this page is opened by
    // hand.
    auto *page = new FormulaEditorPage(columns, variables, true, QString(), {}, nullptr);
    closed = track(openScreen(root, true, page));
    settle();
    const int height = page->height();
    // Proves that the filled palette is part of the height; otherwise an unchanged height later
    // would mean nothing.
    ASSERT_GT(height, 300) << "the palette's entries take the room";
    type(page, "zzq");
    settle();
    ASSERT_TRUE(page->visibleOptions().isEmpty());
    // The emptied palette must not let the dialog shrink while the user types.
    EXPECT_EQ(page->height(), height);
    // A theme change lays every screen out anew.
    applyAppTheme(buildAppTheme(Brightness::Dark));
    settle();
    EXPECT_EQ(page->height(), height);
}

TEST_F(FormulaEditorPageTest, InsertingPlacesTheCaret)
{
    FormulaEditorPage *page = openPage("");
    // Finds an option by its label. On a miss it reports a failure and returns an empty option, so
    // the test can run on.
    const auto option = [&](const QString &label) {
        for (const FormulaInputOption &o : page->allOptions())
            if (o.label == label)
                return o;
        ADD_FAILURE() << label.toStdString();
        return FormulaInputOption{};
    };
    type(page, "no");
    page->insertOption(option("NOW"));
    EXPECT_EQ(page->text(), "NOW()");
    // The typed "no" is replaced, not added to, and the caret ends behind the closing parenthesis:
    // NOW() is five characters long.
    EXPECT_EQ(page->input()->cursorPosition(), 5);
    type(page, "+su");
    page->insertOption(option("SUM"));
    EXPECT_EQ(page->text(), "NOW()+SUM()");
    // The text has 11 characters, so 10 lies between the parentheses of SUM, where its arguments
    // go.
    EXPECT_EQ(page->input()->cursorPosition(), 10);

    // A column inserted with the caret inside a name replaces only the part before the caret.
    FormulaEditorPage *other = openPage("");
    type(other, "abcd");
    // Puts the caret between b and c, which makes "ab" the word although the name goes on.
    clickBefore(other->input(), 2);
    EXPECT_EQ(other->word(), "ab");
    other->insertOption(other->allOptions().first());
    EXPECT_EQ(other->text(), refChar(0) + "cd");
    EXPECT_EQ(other->input()->cursorPosition(), 1);
    // Inserting the same column again reuses its character.
    QTest::keyClick(other->input(), Qt::Key_End);
    type(other, "+");
    other->insertOption(other->allOptions().first());
    EXPECT_EQ(other->text(), refChar(0) + "cd+" + refChar(0));
    // Two chips, but one entry in the map, since both occurrences share a character.
    EXPECT_EQ(other->referenceMap().size(), 1);
}

TEST_F(FormulaEditorPageTest, ValidationWaitsForTheTimer)
{
    FormulaEditorPage *page = openPage("");
    type(page, "1+");
    // Nothing is parsed on the keystroke itself, nor once the events it posted are handled: the
    // check waits for the debounce, which is pending.
    EXPECT_FALSE(page->errorMessage());
    // Save stays enabled until a check has found the error, so the text on screen may be broken
    // while the button still works.
    EXPECT_TRUE(page->scaffold()->saveButton()->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->errorMessage());
    EXPECT_TRUE(isDebouncePending(FormulaEditorPage::kDebounceTag));
    waitForValidation();
    ASSERT_TRUE(page->errorMessage());
    EXPECT_EQ(*page->errorMessage(), "invalid expression");
    // Both ends belong to the range: it covers the "+" at offset 1 alone, as the underlined spans
    // below confirm.
    EXPECT_EQ(page->errorRange(), std::make_pair(1, 1));
    EXPECT_TRUE(page->input()->spans()[1].errorUnderline);
    EXPECT_FALSE(page->input()->spans()[0].errorUnderline);
    EXPECT_FALSE(page->scaffold()->saveButton()->isEnabled());
    EXPECT_EQ(page->statusText(), "invalid expression");
    // The message is the one the parser gives for the same text.
    EXPECT_EQ(*page->errorMessage(), parseFormula("1+").error->message);
}

TEST_F(FormulaEditorPageTest, ErrorsAndTheirRanges)
{
    const QString deep = QString(201, '(') + "1" + QString(201, ')');
    // A start of -2 means that only the message is compared and not the range. "SUM(1," has six
    // characters, so 5 is the offset of its last comma.
    struct Case {
        QString text;
        int start, end;
    } cases[] = {
        {"SUM(1,", 5, 5},
        {deep, -2, -2}, // the range is the parser's
        {"COLUMN(x) > 5", -2, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        // No wait for the timer is needed: a text present at opening is checked straight away.
        FormulaEditorPage *page = openPage(c.text);
        const ParsedFormula parsed = parseFormula(c.text);
        ASSERT_TRUE(parsed.error);
        ASSERT_TRUE(page->errorMessage());
        EXPECT_EQ(*page->errorMessage(), parsed.error->message);
        if (c.start >= 0) {
            EXPECT_EQ(page->errorRange(), std::make_pair(c.start, c.end));
        }
        EXPECT_EQ(page->statusText(), parsed.error->message);
    }
}

TEST_F(FormulaEditorPageTest, SaveChecksTheTextAsItIsNow)
{
    FormulaEditorPage *page = openPage("1");
    EXPECT_TRUE(page->scaffold()->saveButton()->isEnabled());
    // Leaves a broken text behind an enabled button, because the delay has not run out yet.
    type(page, "+");
    // Pressed before the timer fired: the broken text is not saved and the page stays open.
    pressSave(page);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_FALSE(closed->done);
    EXPECT_EQ(page->errorMessage(), "invalid expression");
    EXPECT_FALSE(page->scaffold()->saveButton()->isEnabled());

    // Emptied: no error, and Save hands back "=".
    QTest::keyClick(page->input(), Qt::Key_Backspace);
    QTest::keyClick(page->input(), Qt::Key_Backspace);
    // The failed save disabled the button, so the check must run again on the emptied text before
    // Save can be pressed.
    waitForValidation();
    EXPECT_FALSE(page->errorMessage());
    pressSave(page);
    // The saved text is the "=" that Save puts in front, followed by nothing.
    EXPECT_EQ(saved, QStringList{"="});
    EXPECT_TRUE(closed->done);
}

TEST_F(FormulaEditorPageTest, PreviewShowsTheValueOnTestValues)
{
    // The results follow from the sample values, 1 for a number and "foobar" for a text:
    // COLUMN("colP")*2 gives 2. An unknown variable is no parse error; it fails when the value is
    // computed and appears in the status line.
    struct Case {
        QString formula;
        QString status;
    } cases[] = {
        {"1+2", "= 3"},
        {R"(COLUMN("colP")*2)", "= 2"},
        {R"(COLUMN("colN"))", "= foobar"},
        {R"(VAR("varR")+0.5)", "= 1.5"},
        {R"(VAR("nope"))", "= #ERROR"},
        // Every validation parses anew, so a sequence starts at its start value.
        {R"(SEQUENCE(5, 1))", "= 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula.toStdString());
        FormulaEditorPage *page = openPage(c.formula);
        EXPECT_EQ(page->statusText(), c.status);
    }
}

TEST_F(FormulaEditorPageTest, FailingFunctionShowsItsMessage)
{
    FormulaEditorPage *page = openPage(R"(DATEADD("x", 1, "days"))");
    ASSERT_TRUE(page->preview());
    // A second evaluation outside the page, with the same sample values, supplies the expected
    // text, so the wording of the message is not repeated here.
    test::FormulaFixture fx;
    fx.column("colP", FormulaValue::real(1)).column("colN", FormulaValue::text("foobar"));
    EXPECT_EQ(*page->preview(), fx.text(R"(DATEADD("x", 1, "days"))"));
    EXPECT_TRUE(page->preview()->startsWith("#ERROR("));
}

TEST_F(FormulaEditorPageTest, HintUntilAValueAndLastValueKeptWhenEmptied)
{
    FormulaEditorPage *page = openPage("");
    EXPECT_EQ(page->statusText(), "tap column/var name to edit test value");
    type(page, "7");
    waitForValidation();
    EXPECT_EQ(page->statusText(), "= 7");
    QTest::keyClick(page->input(), Qt::Key_Backspace);
    waitForValidation();
    // The empty text has no value, and the status keeps the last one instead of going back to the
    // hint.
    EXPECT_EQ(page->statusText(), "= 7");
}

TEST_F(FormulaEditorPageTest, ReferencesGetTestValuesBeforeTheirChipsShow)
{
    FormulaVariables values;
    // Has to be added before the page opens, since the page receives its columns when it is
    // constructed.
    columns.append(ColumnDefinition("When", ColumnType::date, QString("colD")));
    FormulaEditorPage *page = openPage(R"(COLUMN("colP") & COLUMN("colN") & COLUMN("colD") & VAR("varR"))", &values);
    EXPECT_EQ(values.value("colP").asReal(), 1.0);
    EXPECT_EQ(values.value("colN").asText(), "foobar");
    EXPECT_TRUE(values.value("colD").isDateTime());
    EXPECT_EQ(values.value("varR").asReal(), 1.0);
    // The page fills the caller's own map instead of a copy, which is how the samples can be read
    // from `values` above.
    EXPECT_EQ(&page->testValues(), &values);
}

TEST_F(FormulaEditorPageTest, ClosingWithValidationPendingDoesNothing)
{
    FormulaEditorPage *page = openPage("1");
    // Turns null when the page is deleted, which shows that closing destroys it.
    QPointer<FormulaEditorPage> guard(page);
    type(page, "+");
    // Makes sure that a check is really waiting; without one, closing the page would prove
    // nothing.
    ASSERT_TRUE(isDebouncePending(FormulaEditorPage::kDebounceTag));
    QTest::mouseClick(page->scaffold()->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(closed->done);
    EXPECT_FALSE(guard);
    // Waits longer than the delay, so a check that had outlived its page would run now.
    QTest::qWait(FormulaEditorPage::kValidationDelayMs + 50);
    settle();
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(FormulaEditorPageTest, OneValidationPendingForTheWholeApplication)
{
    // Both pages open before either is typed in, so that nothing slow runs between the two
    // keystrokes and the first page's delay cannot run out on a loaded machine.
    FormulaEditorPage *first = openPage("1");
    FormulaEditorPage *second = openPage("2");
    // Both pages use the same debounce tag, so the keystroke in the second page replaces the check
    // that the first one had waiting.
    type(first, "+");
    type(second, "+");
    waitForValidation();
    // The second page's change cancelled the first page's pending validation.
    EXPECT_FALSE(first->errorMessage());
    EXPECT_TRUE(second->errorMessage());
}

} // namespace
} // namespace qv
