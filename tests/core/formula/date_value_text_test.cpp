/*
 * Checks the two directions between date settings and their formula text: dateValueText writes,
 * readDateValueText reads back, and exactDateOf takes the fields out of a DATE text. The first
 * test demands that written settings return equal. The second feeds in texts that are empty,
 * malformed or out of range and pins the fallback each one gets.
 */
#include "core/formula/date_value_text.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The count stays non-negative and ago carries the sign, so 3 with ago is written as -3. A count
// of 0 has no sign to read back, which is why the zero case below uses ago = false.
DateValueSettings relative(DateValueKind kind, int count, bool ago, bool start = false,
                           WeekStart week = WeekStart::monday)
{
    DateValueSettings s;
    s.kind = kind;
    s.count = count;
    s.ago = ago;
    s.startOfPeriod = start;
    s.weekStart = week;
    return s;
}

// Every text the field writes reads back as the settings it was written from.
TEST(DateValueText, WrittenTextsReadBack)
{
    // The day is 31 and the hour 8, so a lost day or time shows up in the field checks at the end
    // of the loop.
    const CivilDateTime exact{2024, 1, 31, 8, 5, 0, 0};
    DateValueSettings today;
    today.kind = DateValueKind::today;
    DateValueSettings day;
    day.kind = DateValueKind::exact;
    DateValueSettings withTime = day;
    withTime.withTime = true;
    const struct {
        DateValueSettings settings;
        QString text;
    } cases[] = {
        {today, QStringLiteral("TODAY()")},
        {relative(DateValueKind::days, 3, true), QStringLiteral("DATEADD(TODAY(),-3,\"days\")")},
        {relative(DateValueKind::days, 3, false), QStringLiteral("DATEADD(TODAY(),3,\"days\")")},
        {relative(DateValueKind::months, 2, true, true),
         QStringLiteral("STARTOF(DATEADD(TODAY(),-2,\"months\"), \"months\")")},
        {relative(DateValueKind::weeks, 0, false, true, WeekStart::sunday),
         QStringLiteral("STARTOF(DATEADD(TODAY(),0,\"weeks\"), \"weeks-sun\")")},
        {relative(DateValueKind::weeks, 1, true, true, WeekStart::saturday),
         QStringLiteral("STARTOF(DATEADD(TODAY(),-1,\"weeks\"), \"weeks-sat\")")},
        {relative(DateValueKind::weeks, 5, false, true, WeekStart::monday),
         QStringLiteral("STARTOF(DATEADD(TODAY(),5,\"weeks\"), \"weeks\")")},
        {day, QStringLiteral("DATE(2024,1,31)")},
        {withTime, QStringLiteral("DATE(2024,1,31,8,5,0)")},
    };
    for (const auto &c : cases) {
        const QString text = dateValueText(c.settings, exact);
        EXPECT_EQ(text, c.text);
        DateValueSettings back = readDateValueText(text);
        // Reading may fill exactText, which the settings in the table leave unset; without
        // clearing it, the exact cases would not compare equal.
        back.exactText.clear();
        EXPECT_EQ(back, c.settings) << text.toStdString();
        if (c.settings.kind == DateValueKind::exact) {
            const auto read = exactDateOf(text);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->day, 31);
            // A DATE text with three parts has no time, so its hour reads as 0 although the date
            // it was written from has 8.
            EXPECT_EQ(read->hour, c.settings.withTime ? 8 : 0);
        }
    }
}

TEST(DateValueText, ReadsOddTexts)
{
    // An empty text leaves the kind unset but still sets the count to 1 and ago to true, and
    // writing those settings gives an empty text again.
    const DateValueSettings empty = readDateValueText(QString());
    EXPECT_FALSE(empty.kind);
    EXPECT_EQ(empty.count, 1);
    EXPECT_TRUE(empty.ago);
    EXPECT_EQ(dateValueText(empty, {}), QString());

    // A relative form the pattern does not match: 1 day ago.
    const DateValueSettings broken = readDateValueText(QStringLiteral("DATEADD(NOW(),2,\"days\")"));
    EXPECT_EQ(broken.kind, DateValueKind::days);
    // The 2 in the text is not picked up: once the form fails to match, count and direction both
    // fall back, while the kind stays relative.
    EXPECT_EQ(broken.count, 1);
    EXPECT_TRUE(broken.ago);
    // An unknown unit counts as days; a count past 32 bits is clamped.
    const DateValueSettings years = readDateValueText(QStringLiteral("DATEADD(TODAY(),99999999999,\"years\")"));
    EXPECT_EQ(years.kind, DateValueKind::days);
    EXPECT_EQ(years.count, 2147483647);
    // The direction comes from the sign in the text and survives the clamping of the count.
    EXPECT_FALSE(years.ago);

    // Anything else is an exact value; a DATE text of four or more parts has a time.
    const DateValueSettings formula = readDateValueText(QStringLiteral("COLUMN(\"d\")"));
    EXPECT_EQ(formula.kind, DateValueKind::exact);
    EXPECT_FALSE(formula.withTime);
    // The formula is kept in exactText, but it is not a DATE call, so no date can be taken from
    // it.
    EXPECT_FALSE(exactDateOf(formula.exactText));
    EXPECT_TRUE(readDateValueText(QStringLiteral("DATE(2024,1,31,8)")).withTime);
    EXPECT_FALSE(exactDateOf(QStringLiteral("DATE(2024,x,1)")));
    // Six parts, down to the second, are the most that a DATE text may have here.
    EXPECT_FALSE(exactDateOf(QStringLiteral("DATE(1,2,3,4,5,6,7)")));
    // Out-of-range fields carry over as the DATE function does.
    const auto carried = exactDateOf(QStringLiteral("DATE(2024,13,1)"));
    ASSERT_TRUE(carried);
    // Month 13 of 2024 is one past December, so it becomes January 2025.
    EXPECT_EQ(carried->year, 2025);
    EXPECT_EQ(carried->month, 1);
}

} // namespace
} // namespace qv
