/*
 * Checks the fake data generator: known kinds must give text of the right form, equal seeds must
 * give equal sequences, and unknown kinds must give no value. Fixed seeds keep the counts of
 * distinct values the same from run to run.
 */
#include "core/formula/functions/fake_data.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(FakeDataTest, EveryKindGivesPlausibleValuesFromTheSeed)
{
    const struct {
        QString kind;
        QString shape;
    } cases[] = {
        {"email", R"(^[a-z]+([._][a-z]+\d*|\d+)@example\.(com|org|net)$)"},
        {"name", R"(^[A-Z][a-z]+ [A-Z][a-z]+$)"},
        {"country", R"(^\S.*\S$)"},
        {"address", R"(^[1-9]\d{0,3} [A-Z][a-z]+ [A-Z][a-z]+$)"},
        {"job", R"(^[A-Z][a-z]+( [A-Z][a-z]+)?$)"},
        {"color", R"(^[a-z]+$)"},
        {"animal", R"(^[a-z]+$)"},
    };
    for (const auto &c : cases) {
        FakeDataGenerator a(RandomGenerator(42));
        FakeDataGenerator b(RandomGenerator(42));
        const QRegularExpression shape(c.shape);
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const auto value = a.generate(c.kind);
            ASSERT_TRUE(value.has_value()) << c.kind.toStdString();
            EXPECT_TRUE(shape.match(*value).hasMatch()) << value->toStdString();
            // Both generators started from seed 42 and are drawn in step, one call each per round,
            // so their states must advance alike.
            EXPECT_EQ(b.generate(c.kind), value);
            seen.insert(*value);
        }
        // Repeats are allowed among the 50 draws, but not a generator stuck on a handful of
        // values.
        EXPECT_GT(seen.size(), 10) << c.kind.toStdString();
    }
}

TEST(FakeDataTest, UnknownKindsGiveNothing)
{
    FakeDataGenerator g(RandomGenerator(1));
    // Kinds are matched exactly: a capital letter or a leading blank is enough to miss.
    for (const QString kind : {"Email", "", "phone", " name"})
        EXPECT_FALSE(g.generate(kind).has_value()) << kind.toStdString();
}

TEST(FakeDataTest, CountriesComeFromLocaleData)
{
    FakeDataGenerator g(RandomGenerator(7));
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i)
        seen.insert(g.country());
    EXPECT_GT(seen.size(), 150);
    EXPECT_TRUE(seen.contains("Japan"));
}

} // namespace
} // namespace qv
