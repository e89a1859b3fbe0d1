/*
 * Drives two date widgets with key and mouse events: a field that edits a date template as text
 * with token chips, and a pair of buttons that open a calendar and a time picker. The token tests
 * load a stored template, edit it and check that the chips, the held text, the date pattern, the
 * stored template and the preview still agree. The picker tests set a value inside the opened
 * picker, leave it by a button or a key, and look at what the callback received. A click that
 * opens or closes a route needs settle() before topContent() or the depth is read. The last test
 * uses no window and only converts a time to a formula value and back.
 */
#include "core/formula/editor/date_format_token_field.h"

#include "core/datetime/civil_time.h"
#include "core/formula/editor/date_time_field.h"
#include "core/formula/editor/date_token_chip.h"
#include "editor_test_fixture.h"
#include "ui/common/navigation/snack_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTimeEdit>

namespace qv {
namespace {

// Adds to the shared editor fixture a way to open a token field and to read its chips.
class DateFormatTokenFieldTest : public test::EditorFixture {
protected:
    DateFormatTokenField *makeField(const QString &dateTemplate)
    {
        // The root widget is the parent and owns the field, so a test deletes it only when it must
        // be gone earlier.
        auto *f = new DateFormatTokenField(dateTemplate, root);
        root->layout()->addWidget(f);
        f->show();
        settle();
        return f;
    }

    static QStringList chipLabels(DateFormatTokenField *f)
    {
        QStringList out;
        // Expects DateTokenChip for each chip of this field. The label names the token and the
        // number of its variant, as in "YEAR(1)".
        for (QWidget *w : f->input()->chips())
            out << qobject_cast<DateTokenChip *>(w)->text();
        return out;
    }
};

TEST_F(DateFormatTokenFieldTest, OpensOnTheDefaultTemplate)
{
    // An empty template is replaced by the default one, which dateTemplate() then reports as if it
    // had been stored.
    DateFormatTokenField *f = makeField("");
    EXPECT_EQ(chipLabels(f),
              (QStringList{"YEAR(1)", "MONTH(2)", "DAY_IN_MONTH(2)", "HOUR24(2)", "MINUTE(2)", "SECOND(2)"}));
    // The separators are quoted one by one, so "-" turns into '-' in the pattern and the T between
    // date and time is not read as a format letter.
    EXPECT_EQ(f->datePattern(), "yyyy'-'MM'-'dd'T'HH':'mm':'ss");
    EXPECT_EQ(f->dateTemplate(), kDefaultDateTemplate);
    // The preview formats a fixed moment, so the expected text does not depend on the clock.
    EXPECT_EQ(f->preview(), "2023-11-24T14:05:09");
}

TEST_F(DateFormatTokenFieldTest, ChoosingAVariantSwapsTheToken)
{
    DateFormatTokenField *f = makeField("");
    // Kept to show below that the swap leaves the text alone.
    const QString text = f->state().text;
    clickElement(f->input(), 0);
    settle();
    QWidget *list = topContent()->findChild<QWidget *>("date_token_variants");
    ASSERT_TRUE(list);
    QStringList entries;
    for (QPushButton *b : list->findChildren<QPushButton *>())
        entries << b->text();
    EXPECT_EQ(entries, (QStringList{"1. Full numeric year", "2. Two digit year"}));
    // The second entry is the two digit year, which is why the label becomes "YEAR(2)" and yyyy
    // becomes yy.
    QTest::mouseClick(list->findChildren<QPushButton *>()[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(chipLabels(f).first(), "YEAR(2)");
    EXPECT_TRUE(f->datePattern().startsWith("yy'-'"));
    // The character in the text stays and only the token it stands for changes, so the other
    // characters and their offsets are not disturbed.
    EXPECT_EQ(f->state().text, text);
    EXPECT_EQ(f->dateTemplate(), "{::yy}-{::MM}-{::dd}T{::HH}:{::mm}:{::ss}");
}

TEST_F(DateFormatTokenFieldTest, TypedCharactersAreLiteral)
{
    // The pattern must give back what was typed. Letters are quoted, since a bare h would print an
    // hour: "h1" after HH becomes HH'h1' and shows 14h1. Spaces around a word stay outside the
    // quotes, and a single quote is doubled, which Qt prints as one.
    struct Case {
        QString typed;
        QString pattern;
        QString preview;
    } cases[] = {
        {"T", "HH'T'", "14T"},
        {" at ", "HH 'at' ", "14 at "},
        {"'", "HH''", "14'"},
        {"h1", "HH'h1'", "14h1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        DateFormatTokenField *f = makeField("{::HH}");
        // The caret has to stand behind the HH chip, or the typed text would not follow the hour.
        QTest::keyClick(f->input(), Qt::Key_End);
        QTest::keyClicks(f->input(), c.typed);
        EXPECT_EQ(f->datePattern(), c.pattern);
        EXPECT_EQ(f->preview(), c.preview);
        // Removed at once so that the next case's field is alone in the window.
        delete f;
    }
}

TEST_F(DateFormatTokenFieldTest, UnknownPlaceholderIsKeptAndTokensInsertAtTheCaret)
{
    DateFormatTokenField *f = makeField("{::dd}{::xyz}");
    // Only the known token gets a chip; "{::xyz}" stays in the text as seven plain characters and
    // is written back unchanged.
    EXPECT_EQ(chipLabels(f), QStringList{"DAY_IN_MONTH(2)"});
    EXPECT_EQ(f->state().text, refChar(0) + "{::xyz}");
    EXPECT_EQ(f->dateTemplate(), "{::dd}{::xyz}");

    // From offset 0 the new token lands before the day chip.
    QTest::keyClick(f->input(), Qt::Key_Home);
    ASSERT_TRUE(f->insertToken("yyyy"));
    // The caret moves past the inserted character, from 0 to 1, so the next insertion goes between
    // the year and the day.
    EXPECT_EQ(f->input()->cursorPosition(), 1);
    EXPECT_EQ(f->dateTemplate(), "{::yyyy}{::dd}{::xyz}");
    // Every insertion takes a new character, even for a token already in the text.
    EXPECT_TRUE(f->insertToken("yyyy"));
    // One entry for the day and one for each of the two years: 1 + 2 = 3.
    EXPECT_EQ(f->state().tokenOfChar.size(), 3);
}

TEST_F(DateFormatTokenFieldTest, FortyFirstTokenIsRefused)
{
    QString stored;
    // Forty equal tokens are enough to reach the limit, because each occurrence takes its own
    // character.
    for (int i = 0; i < 40; ++i)
        stored += "{::ss}";
    DateFormatTokenField *f = makeField(stored);
    const QString text = f->state().text;
    EXPECT_FALSE(f->insertToken("mm"));
    // A refused token leaves the text untouched; besides the false result, the user gets the
    // message in the snack bar.
    EXPECT_EQ(f->state().text, text);
    auto *bar = nav->findChild<SnackBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->message(), "At most 40 different columns, variables or date tokens fit in one text.");
}

class DateTimeFieldTest : public test::EditorFixture { };

// Each step starts from the value the step before left, so the order matters: cancel, then the
// date, then the time.
TEST_F(DateTimeFieldTest, PickersChangeTheirPartOnly)
{
    QList<QDateTime> changes;
    auto *f = new DateTimeField(
        false, QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC), [&](const QDateTime &dt) { changes << dt; },
        root);
    root->layout()->addWidget(f);
    settle();
    EXPECT_EQ(f->dateButton()->text(), "2020-05-06");
    EXPECT_EQ(f->timeButton()->text(), "07:08:09");

    // A cancelled picker changes nothing.
    QTest::mouseClick(f->dateButton(), Qt::LeftButton);
    settle();
    auto *calendar = topContent()->findChild<QCalendarWidget *>("date_picker");
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->minimumDate(), QDate(1, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(3000, 12, 31));
    // Selecting a day in the calendar must not report anything by itself; only leaving with the
    // save button does.
    calendar->setSelectedDate(QDate(1999, 12, 31));
    QTest::mouseClick(topContent()->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(f->dateButton()->text(), "2020-05-06");

    // The date keeps the time of day.
    QTest::mouseClick(f->dateButton(), Qt::LeftButton);
    settle();
    topContent()->findChild<QCalendarWidget *>("date_picker")->setSelectedDate(QDate(1999, 12, 31));
    QTest::mouseClick(topContent()->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    settle();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.last(), QDateTime(QDate(1999, 12, 31), QTime(7, 8, 9), Qt::UTC));

    // The time keeps the date and the seconds.
    QTest::mouseClick(f->timeButton(), Qt::LeftButton);
    settle();
    // The picker gets 22:30 with zero seconds, yet 22:30:09 is expected: the 9 seconds come from
    // the field's own value.
    topContent()->findChild<QTimeEdit *>("time_picker")->setTime(QTime(22, 30));
    QTest::mouseClick(topContent()->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    settle();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.last(), QDateTime(QDate(1999, 12, 31), QTime(22, 30, 9), Qt::UTC));
    EXPECT_EQ(f->timeButton()->text(), "22:30:09");
}

// The calendar opens with the keyboard on the chosen day: the arrows move it and Enter takes it,
// as OK does; the days of the months around it are drawn in a dimmer colour than the month's own.
TEST_F(DateTimeFieldTest, TheCalendarOpensOnTheChosenDayForTheKeys)
{
    QList<QDateTime> changes;
    auto *f = new DateTimeField(
        true, QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC), [&](const QDateTime &dt) { changes << dt; }, root);
    root->layout()->addWidget(f);
    settle();
    QTest::mouseClick(f->dateButton(), Qt::LeftButton);
    settle();
    auto *calendar = topContent()->findChild<QCalendarWidget *>("date_picker");
    ASSERT_TRUE(calendar);
    // The calendar's day grid is an item view inside it, and that view, not the calendar, has to
    // hold the focus for the arrow keys.
    auto *days = calendar->findChild<QAbstractItemView *>();
    ASSERT_TRUE(days);
    EXPECT_EQ(QApplication::focusWidget(), days);
    const QPalette look = days->palette();
    EXPECT_NE(look.color(QPalette::Disabled, QPalette::Text), look.color(QPalette::Active, QPalette::Text))
        << "the other months' days look as the month's own";
    // Down moves a week and Right a day: 6 May, 13 May, 14 May.
    QTest::keyClick(days, Qt::Key_Down);
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    settle();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.last(), QDateTime(QDate(2020, 5, 14), QTime(7, 8, 9), Qt::UTC));
    // Enter also closes the picker, so none is found on the top route.
    EXPECT_FALSE(topContent()->findChild<QCalendarWidget *>("date_picker"));
}

TEST(DateTimeValues, WallClockRoundTrip)
{
    // A leap day just before midnight with 250 milliseconds: a shift of the hour or a dropped
    // fraction would make the comparison fail.
    const QDateTime wall(QDate(2024, 2, 29), QTime(23, 59, 58, 250), Qt::UTC);
    const FormulaValue v = localDateTimeValue(wall);
    ASSERT_TRUE(v.isDateTime());
    // The QDateTime is marked UTC only to carry the wall clock numbers without a zone shift; the
    // formula value itself must count as local.
    EXPECT_FALSE(v.asDateTime().utc);
    EXPECT_EQ(wallDateTime(v.asDateTime()), wall);
}

} // namespace
} // namespace qv
