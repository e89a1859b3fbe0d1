/*
 * Drives a text edit in which a chip widget can stand for a single character, using keys, clicks
 * and its setters, and checks text, caret, chips and geometry. The fixture gives each test a new,
 * empty edit. A test that needs chips sets the text first and then one span per character, because
 * spans are matched to text offsets. Callbacks inside the spans raise two counters, which tell
 * whether chips were built again and whether a click reached one.
 */
#include "ui/common/kit/reference_chip_text_edit.h"

#include "support/widget_test_helpers.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace qv {
namespace {

using Span = ReferenceChipTextEdit::Span;

class ReferenceChipTextEditTest : public test::NavigatorFixture {
protected:
    void SetUp() override
    {
        NavigatorFixture::SetUp();
        edit = new ReferenceChipTextEdit(root);
        edit->setLineRange(1, 4);
        root->layout()->addWidget(edit);
        edit->resize(300, edit->sizeHint().height());
        settle();
    }

    // Spans for a text: a chip (a button reading `label`) for every "#", plain characters otherwise.
    QList<Span> chipsAtHashes(const QString &text, const QString &label = "Price")
    {
        QList<Span> spans;
        for (const QChar c : text) {
            Span s;
            if (c == u'#') {
                s.chipKey = label;
                // Runs when the edit wants a widget, so the counter follows chips built and not
                // spans sent; that is how a test sees that equal spans build nothing new.
                s.makeChip = [this, label] {
                    ++made;
                    auto *b = new QPushButton(label);
                    QObject::connect(b, &QPushButton::clicked, [this] { ++chipClicks; });
                    return b;
                };
            }
            spans.append(s);
        }
        return spans;
    }

    // Puts the caret at the end with nothing selected. The text "a#b#" gives four spans, with
    // chips at offsets 1 and 3.
    void show(const QString &text)
    {
        edit->setTextAndSelection(text, int(text.size()), int(text.size()));
        edit->setSpans(chipsAtHashes(text));
    }

    // QTest sends a click to exactly the widget it is given, so the child under the point is
    // looked up first and the position mapped into it. Without this a click on a chip would go to
    // the edit and never press the button.
    static void clickAt(QWidget *w, QPoint pos)
    {
        QWidget *target = w->childAt(pos);
        if (!target)
            target = w;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, pos));
    }

    ReferenceChipTextEdit *edit = nullptr;
    int made = 0;
    int chipClicks = 0;
};

TEST_F(ReferenceChipTextEditTest, TypingEditsAtTextOffsets)
{
    QSignalSpy changed(edit, &ReferenceChipTextEdit::userChanged);
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(edit->text(), "ab");
    EXPECT_EQ(edit->cursorPosition(), 2);
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClicks(edit, "X");
    EXPECT_EQ(edit->text(), "aXb");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "a");
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "ab");
    // Six edits so far: a, b, X, Backspace, Delete and the undo. The Left key changes no text and
    // is not counted.
    EXPECT_GE(changed.count(), 6);
    // Programmatic changes are not the user's.
    const int before = changed.count();
    edit->setTextAndSelection("xyz", 0, 3);
    EXPECT_EQ(changed.count(), before);
    EXPECT_TRUE(edit->hasSelection());
    QTest::keyClicks(edit, "q");
    EXPECT_EQ(edit->text(), "q");
}

TEST_F(ReferenceChipTextEditTest, LineBreaksOnlyWhereAccepted)
{
    QTest::keyClicks(edit, "a");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "a");
    edit->setAcceptLineBreaks(true);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "b");
    EXPECT_EQ(edit->text(), "a\nb");
    EXPECT_EQ(edit->lineCount(), 2);
    // Offset 1 is the line break itself, so "b" is element 2.
    EXPECT_GT(edit->elementRect(2).top(), edit->elementRect(0).bottom());
}

TEST_F(ReferenceChipTextEditTest, ChipsStandForTheirCharacterAndTakeClicks)
{
    show("a#b#");
    ASSERT_EQ(edit->chips().size(), 2);
    EXPECT_EQ(made, 2);
    QWidget *first = edit->chipAt(1);
    ASSERT_TRUE(first);
    // A chip's geometry is relative to the viewport and elementRect() to the edit, so the
    // viewport's offset has to be added.
    EXPECT_EQ(edit->elementRect(1), first->geometry().translated(edit->viewport()->pos()));
    // Elements follow one another on the line.
    for (int i = 0; i + 1 < 4; ++i)
        EXPECT_LE(edit->elementRect(i).right(), edit->elementRect(i + 1).left()) << i;
    clickAt(edit, edit->elementRect(1).center());
    EXPECT_EQ(chipClicks, 1);

    // Equal spans again keep the chip widgets.
    edit->setSpans(chipsAtHashes("a#b#"));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(edit->chipAt(1), first);

    // Typing before a chip keeps it with its character until the owner sends new spans.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, "z");
    EXPECT_EQ(edit->text(), "za#b#");
    EXPECT_EQ(edit->chipAt(2), first);
    EXPECT_FALSE(edit->chipAt(1));
    // Deleting the character removes its chip.
    edit->setCursorPosition(3);
    QTest::keyClick(edit, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(edit->text(), "zab#");
    EXPECT_EQ(edit->chips().size(), 1);
}

TEST_F(ReferenceChipTextEditTest, ClicksPlaceTheCaretBetweenElements)
{
    show("ab#cd");
    // One pixel inside the left edge of "c" counts as before it, which is offset 3, right after
    // the chip.
    clickAt(edit, QPoint(edit->elementRect(3).left() + 1, edit->elementRect(3).center().y()));
    EXPECT_EQ(edit->cursorPosition(), 3);
    clickAt(edit, QPoint(edit->elementRect(0).left() + 1, edit->elementRect(0).center().y()));
    EXPECT_EQ(edit->cursorPosition(), 0);
    clickAt(edit, QPoint(edit->width() - 20, edit->elementRect(0).center().y()));
    EXPECT_EQ(edit->cursorPosition(), 5);
    QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(edit->anchorPosition(), 5);
    EXPECT_EQ(edit->cursorPosition(), 0);
}

TEST_F(ReferenceChipTextEditTest, LongTextWrapsAtSpacesAndScrolls)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += "word# ";
    show(text);
    EXPECT_GT(edit->lineCount(), 4);
    // At most four lines high; the rest scrolls, with the caret kept in sight.
    EXPECT_LE(edit->sizeHint().height(), 4 * edit->lineHeight() + 40);
    edit->resize(300, edit->sizeHint().height());
    settle();
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(edit->rect().intersects(edit->caretRect(edit->cursorPosition())));
    // No word is split across lines.
    for (int i = 1; i < text.size(); ++i) {
        // Only neighbours without a space between them are compared, which includes a word and the
        // chip attached to it. Centres may differ by less than half a line, because a chip and a
        // letter need not be equally high.
        if (text[i] != u' ' && text[i - 1] != u' ') {
            EXPECT_LT(std::abs(edit->elementRect(i).center().y() - edit->elementRect(i - 1).center().y()),
                      edit->lineHeight() / 2)
                << i;
        }
    }
}

} // namespace
} // namespace qv
