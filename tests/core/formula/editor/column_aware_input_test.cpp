#include "core/formula/editor/column_aware_input.h"

#include "core/formula/editor/test_value_chip.h"
#include "editor_test_fixture.h"
#include "ui/common/navigation/snack_bar.h"

#include <QPushButton>

namespace qv {
namespace {

class ColumnAwareInputTest : public test::EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        schema.columns = columns;
        schema.variables = variables;
    }

    ColumnAwareInput *openInput(TemplateDocument &doc, std::optional<int> maxLines = 3,
                                ReferenceTextController *controller = nullptr)
    {
        auto *input = new ColumnAwareInput(schema, doc, maxLines, true, std::nullopt, controller, root);
        root->layout()->addWidget(input);
        input->show();
        settle();
        return input;
    }

    // The names on the chooser's entries, or an empty list when no chooser is open.
    QStringList chooserEntries() const
    {
        QStringList names;
        if (QWidget *top = topContent())
            for (QPushButton *b : top->findChildren<QPushButton *>("reference_choice"))
                names << b->text();
        return names;
    }

    void choose(const QString &name)
    {
        for (QPushButton *b : topContent()->findChildren<QPushButton *>("reference_choice"))
            if (b->text() == name) {
                QTest::mouseClick(b, Qt::LeftButton);
                settle();
                return;
            }
        ADD_FAILURE() << "no entry " << name.toStdString();
    }

    QStringList chipTexts(ColumnAwareInput *input) const
    {
        QStringList out;
        for (QWidget *w : input->input()->chips())
            out << qobject_cast<TestValueChip *>(w)->text();
        return out;
    }

    SchemaContext schema;
};

TEST_F(ColumnAwareInputTest, OpeningMakesChipsOfReferences)
{
    TemplateDocument doc("{::COLUMN:colP} and {::COLUMN:colP}, {::COLUMN:zz} {::yyyy}");
    ColumnAwareInput *input = openInput(doc);
    // Two Price chips on one character; an unknown id gets a character and an "Unknown column" chip;
    // a date placeholder cannot be a chip and stays as written.
    EXPECT_EQ(doc.text, refChar(0) + " and " + refChar(0) + ", " + refChar(1) + " {::yyyy}");
    EXPECT_EQ(chipTexts(input), (QStringList{"Price", "Price", "Unknown column"}));
    EXPECT_EQ(doc.references.value(0x16A0).id, "colP");
    EXPECT_FALSE(doc.references.value(0x16A0).isVariable);
    EXPECT_EQ(doc.nextReferenceChar, 0x16A2);
    // A number reference's sample is the number 1.0.
    ASSERT_TRUE(doc.sampleValues->value("colP").isReal());
    EXPECT_EQ(doc.sampleValues->value("colP").asReal(), 1.0);
    EXPECT_EQ(templateToText(doc), "{::COLUMN:colP} and {::COLUMN:colP}, {::COLUMN:zz} {::yyyy}");
    EXPECT_EQ(input->input()->placeholderText(), "Type an at sign(@) to use columns and variables.");

    // A second view on the converted document leaves its text as it is.
    const QString converted = doc.text;
    openInput(doc);
    EXPECT_EQ(doc.text, converted);
    EXPECT_EQ(doc.references.size(), 2);
}

TEST_F(ColumnAwareInputTest, AtSignOpensTheChooser)
{
    TemplateDocument doc("Hi ");
    ColumnAwareInput *input = openInput(doc);
    QTest::keyClick(input->input(), Qt::Key_End);
    QTest::keyClicks(input->input(), "@");
    settle();
    EXPECT_EQ(chooserEntries(), (QStringList{"Price", "Name", "Rate"}));
    choose("Rate");
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(doc.text, "Hi " + refChar(0));
    EXPECT_EQ(input->input()->cursorPosition(), 4);
    EXPECT_TRUE(doc.references.value(0x16A0).isVariable);
    EXPECT_EQ(chipTexts(input), QStringList{"Rate"});

    // Rate again reuses its character.
    QTest::keyClicks(input->input(), " @");
    settle();
    choose("Rate");
    EXPECT_EQ(doc.text, "Hi " + refChar(0) + " " + refChar(0));
    EXPECT_EQ(doc.references.size(), 1);
    EXPECT_EQ(templateToText(doc), "Hi {::VAR:varR} {::VAR:varR}");
}

TEST_F(ColumnAwareInputTest, DismissedChooserKeepsTheAtSignAndOpensNoSecond)
{
    TemplateDocument doc("");
    ColumnAwareInput *input = openInput(doc);
    QTest::keyClicks(input->input(), "a@");
    settle();
    ASSERT_EQ(nav->depth(), 2);
    QTest::keyClick(topContent(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(input->isChooserOpen());
    EXPECT_EQ(doc.text, "a@");
    // The rebuild after the chooser closed opened nothing, nor did the focus coming back.
    settle();
    EXPECT_EQ(nav->depth(), 1);

    // Moving the caret to just after an "@" already in the text opens it again, once.
    QTest::keyClick(input->input(), Qt::Key_Left);
    EXPECT_EQ(nav->depth(), 1);
    QTest::keyClick(input->input(), Qt::Key_Right);
    settle();
    EXPECT_EQ(nav->depth(), 2);
    QTest::keyClick(topContent(), Qt::Key_Escape);
    settle();
    clickBefore(input->input(), 1);
    EXPECT_EQ(nav->depth(), 1);
    clickBefore(input->input(), 2);
    settle();
    EXPECT_EQ(nav->depth(), 2);
    // The document outlives the view and its chooser.
    QTest::keyClick(topContent(), Qt::Key_Escape);
    settle();
}

TEST_F(ColumnAwareInputTest, FortyFirstReferenceIsRefused)
{
    TemplateDocument doc;
    for (int i = 0; i < 40; ++i)
        doc.text += QStringLiteral("{::COLUMN:c%1}").arg(i);
    ColumnAwareInput *input = openInput(doc);
    QTest::keyClick(input->input(), Qt::Key_End);
    QTest::keyClicks(input->input(), "@");
    settle();
    choose("Price");
    EXPECT_EQ(doc.text.right(1), "@");
    EXPECT_EQ(input->input()->cursorPosition(), doc.text.size());
    auto *bar = nav->findChild<SnackBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->message(), "At most 40 different columns, variables or date tokens fit in one text.");
}

TEST_F(ColumnAwareInputTest, EveryCharacterIsItsOwnElementAndLineBreaksBreak)
{
    TemplateDocument doc("ab\n{::COLUMN:colN}c");
    ColumnAwareInput *input = openInput(doc, std::nullopt);
    ReferenceChipTextEdit *edit = input->input();
    ASSERT_EQ(edit->text().size(), 5);
    EXPECT_EQ(input->spans().size(), 5);
    const QRect a = edit->elementRect(0);
    const QRect b = edit->elementRect(1);
    const QRect chip = edit->elementRect(3);
    EXPECT_LT(a.right(), b.left() + 1);
    // After the line break the chip starts the next line.
    EXPECT_GT(chip.top(), a.bottom());
    EXPECT_LT(chip.left(), b.left());
    EXPECT_EQ(edit->lineCount(), 2);
    // A click on the chip reaches the chip: its test value editor opens.
    clickElement(edit, 3);
    settle();
    EXPECT_EQ(nav->depth(), 2);
}

TEST_F(ColumnAwareInputTest, LineLimits)
{
    TemplateDocument two("1\n2\n3\n4");
    ColumnAwareInput *limited = openInput(two, 2);
    const int lineHeight = limited->input()->lineHeight();
    EXPECT_LT(limited->sizeHint().height(), 3 * lineHeight);
    EXPECT_EQ(limited->input()->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    TemplateDocument free("1");
    ColumnAwareInput *filling = openInput(free, std::nullopt);
    EXPECT_EQ(filling->input()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

TEST_F(ColumnAwareInputTest, CallerControllerIsUsedAndKept)
{
    ReferenceTextController controller("{::COLUMN:colP}!", {});
    TemplateDocument doc("ignored");
    {
        ColumnAwareInput *input = openInput(doc, 3, &controller);
        EXPECT_EQ(input->controller(), &controller);
        EXPECT_EQ(doc.text, refChar(0) + "!");
        EXPECT_EQ(controller.text(), doc.text);
        EXPECT_EQ(controller.spans().size(), 2);
        delete input;
    }
    // The controller outlives the view and is no longer bound to it.
    EXPECT_EQ(controller.boundEdit(), nullptr);
    controller.setText("x");
    EXPECT_EQ(doc.text, refChar(0) + "!");
    const auto copy = controller.copy();
    EXPECT_EQ(copy->text(), "{::COLUMN:colP}!");
    EXPECT_EQ(copy->spans().size(), 2);
}

} // namespace
} // namespace qv
