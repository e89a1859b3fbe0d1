/*
 * Exercises a field that edits a date as formula text, in both directions: the text given at
 * opening sets the controls, and a change in a control sends a new text to the callback. open()
 * makes a new field and empties the list of sent texts, so the helpers work on the field opened
 * last. Controls come and go with the settings, which is why the tests look them up by name again
 * and take a null result to mean that a control is not shown.
 */
#include "core/formula/editor/date_time_field.h"
#include "core/formula/editor/date_value_field.h"
#include "core/formula/editor/relative_date_editor.h"
#include "support/print_qstring.h"
#include "support/widget_test_helpers.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/kit/toggle_switch.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace qv::test {
namespace {

class DateValueFieldTest : public NavigatorFixture {
protected:
    // Earlier pages stay on the navigator below the new one; only the pointer moves on.
    void open(const QString &text)
    {
        emitted.clear();
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        field = new DateValueField(
            text, [this](const QString &t) { emitted << t; }, QStringLiteral("Date value"), page);
        layout->addWidget(field);
        layout->addStretch(1);
        nav->push(page, RouteSpec{});
        settle();
    }
    template <class W>
    W *child(const QString &name) const
    {
        // Skips controls that exist but are hidden, so the result reflects what the user can see.
        for (W *w : field->findChildren<W *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    void chooseKind(int index)
    {
        auto *kind = child<QComboBox>(QStringLiteral("date_kind"));
        kind->setCurrentIndex(index);
        // QComboBox sends activated only when a user picks an entry, so setting the index alone
        // would not imitate a choice.
        emit kind->activated(index);
        settle();
    }
    void toggle(const QString &name)
    {
        child<ToggleSwitch>(name)->click();
        settle();
    }

    DateValueField *field = nullptr;
    QStringList emitted;
};

TEST_F(DateValueFieldTest, RelativeValues)
{
    open(QString());
    // An empty text selects no kind and shows no count, and opening by itself sends nothing.
    EXPECT_EQ(child<QComboBox>(QStringLiteral("date_kind"))->currentIndex(), -1);
    EXPECT_FALSE(child<QLineEdit>(QStringLiteral("date_count_input")));
    EXPECT_TRUE(emitted.isEmpty());

    chooseKind(1);
    auto *count = child<QLineEdit>(QStringLiteral("date_count_input"));
    ASSERT_TRUE(count);
    count->selectAll();
    QTest::keyClicks(count, QStringLiteral("3"));
    // The first direction counts back from today, so a count of 3 is written as -3; the other
    // direction below only flips the sign.
    EXPECT_EQ(emitted.last(), QStringLiteral("DATEADD(TODAY(),-3,\"days\")"));
    auto *direction = child<QComboBox>(QStringLiteral("date_direction"));
    direction->setCurrentIndex(1);
    emit direction->activated(1);
    EXPECT_EQ(emitted.last(), QStringLiteral("DATEADD(TODAY(),3,\"days\")"));
    count->selectAll();
    QTest::keyClick(count, Qt::Key_Backspace);
    // An emptied count is written as 1, so the text remains a complete formula while the user is
    // typing.
    EXPECT_EQ(emitted.last(), QStringLiteral("DATEADD(TODAY(),1,\"days\")"));
    // The letter is ignored, and 99999999999 does not fit in 32 bits, so the count stops at
    // 2147483647.
    QTest::keyClicks(count, QStringLiteral("x99999999999"));
    EXPECT_EQ(emitted.last(), QStringLiteral("DATEADD(TODAY(),2147483647,\"days\")"));

    // Weeks keep the count and direction; start of week on Sunday.
    count->selectAll();
    // Zero is a count of its own and is not replaced by 1 as an empty input is.
    QTest::keyClicks(count, QStringLiteral("0"));
    chooseKind(2);
    toggle(QStringLiteral("start_of_period"));
    child<SegmentedButton>(QStringLiteral("week_start"))->setCurrentIndex(1);
    // The first day of the week goes into the outer unit only: "weeks-sun" in STARTOF, plain
    // "weeks" in DATEADD.
    EXPECT_EQ(emitted.last(), QStringLiteral("STARTOF(DATEADD(TODAY(),0,\"weeks\"), \"weeks-sun\")"));

    // Read back, the text shows the same settings.
    const QString text = emitted.last();
    open(text);
    EXPECT_EQ(child<QComboBox>(QStringLiteral("date_kind"))->currentIndex(), 2);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("date_count_input"))->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("date_direction"))->currentText(), QStringLiteral("from now"));
    EXPECT_TRUE(child<ToggleSwitch>(QStringLiteral("start_of_period"))->isChecked());
    EXPECT_EQ(child<SegmentedButton>(QStringLiteral("week_start"))->currentIndex(), 1);
    // Reading a text back must not send it again, or merely opening the field would count as a
    // change.
    EXPECT_TRUE(emitted.isEmpty());
}

TEST_F(DateValueFieldTest, ExactValues)
{
    // Three arguments mean a date without a time, so the switch is off and no time button is
    // shown.
    open(QStringLiteral("DATE(2024,1,31)"));
    EXPECT_FALSE(child<ToggleSwitch>(QStringLiteral("include_time"))->isChecked());
    EXPECT_EQ(child<QPushButton>(QStringLiteral("date_button"))->text(), QStringLiteral("2024-01-31"));
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("time_button")));
    toggle(QStringLiteral("include_time"));
    // Switching the time on starts at midnight and adds three zeros; switching it off drops them
    // again.
    EXPECT_EQ(emitted.last(), QStringLiteral("DATE(2024,1,31,0,0,0)"));
    toggle(QStringLiteral("include_time"));
    EXPECT_EQ(emitted.last(), QStringLiteral("DATE(2024,1,31)"));

    // The number of arguments decides whether there is a time, and the button pads 8 and 5 to two
    // digits.
    open(QStringLiteral("DATE(2024,1,31,8,5,0)"));
    EXPECT_TRUE(child<ToggleSwitch>(QStringLiteral("include_time"))->isChecked());
    EXPECT_EQ(child<QPushButton>(QStringLiteral("time_button"))->text(), QStringLiteral("08:05:00"));

    // A text of no known form opens as an exact value of today; a change writes a DATE text.
    open(QStringLiteral("COLUMN(\"d\")"));
    EXPECT_EQ(child<QComboBox>(QStringLiteral("date_kind"))->currentIndex(), 4);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(child<QPushButton>(QStringLiteral("date_button"))->text(), today.toString(QStringLiteral("yyyy-MM-dd")));
    toggle(QStringLiteral("include_time"));
    // Month and day are written without leading zeros, unlike on the button.
    EXPECT_EQ(emitted.last(),
              QStringLiteral("DATE(%1,%2,%3,0,0,0)").arg(today.year()).arg(today.month()).arg(today.day()));
}

TEST_F(DateValueFieldTest, ASwitchKeepsTheKeyboardAndOnlyWhatItShowsComesAndGoes)
{
    // Each case pairs a switch with the control that is shown only while the switch is on.
    struct Case {
        QString text;
        QString toggleName;
        QString shownName;
    };
    const Case cases[] = {
        {QStringLiteral("DATE(2024,1,31)"), QStringLiteral("include_time"), QStringLiteral("time_button")},
        {QStringLiteral("DATEADD(TODAY(),-1,\"weeks\")"), QStringLiteral("start_of_period"),
         QStringLiteral("week_start")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        open(c.text);
        // The guarded pointer turns null if the switch is deleted, which tells a switch that was
        // kept from a new one of the same name.
        QPointer<ToggleSwitch> toggleSwitch = child<ToggleSwitch>(c.toggleName);
        ASSERT_TRUE(toggleSwitch);
        EXPECT_FALSE(child<QWidget>(c.shownName));
        toggleSwitch->setFocus(Qt::TabFocusReason);
        settle();
        // Without focus at the start, the focus checks in the loop would say nothing about what a
        // toggle does to it.
        ASSERT_TRUE(toggleSwitch->hasFocus());
        // The first Space turns the switch on and the second turns it off, so the control is seen
        // both to appear and to leave.
        for (const bool on : {true, false}) {
            QTest::keyClick(toggleSwitch, Qt::Key_Space);
            settle();
            ASSERT_TRUE(toggleSwitch) << "the switch was rebuilt";
            EXPECT_EQ(toggleSwitch->isChecked(), on);
            EXPECT_TRUE(toggleSwitch->hasFocus()) << on;
            EXPECT_EQ(child<QWidget>(c.shownName) != nullptr, on);
        }
    }
}

} // namespace
} // namespace qv::test
