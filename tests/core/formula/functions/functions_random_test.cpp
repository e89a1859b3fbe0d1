#include "support/formula_test_support.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::FormulaFixture;
using test::ZoneAndClock;

class RandomFunctionsTest : public ::testing::Test {
protected:
    // Every call site below is made within the same (frozen) millisecond.
    void SetUp() override { m_zone.fixClock(1672575743000000); }
    ZoneAndClock m_zone{"UTC"};
    FormulaFixture f;
};

TEST_F(RandomFunctionsTest, DrawsStayInRange)
{
    const struct {
        const char *formula;
        const char *shape;
    } cases[] = {
        {"RAND()", R"(^0(\.\d+)?$|^[1-9]\d*e-\d+$)"},
        {"RANDBETWEEN(1,100)", R"(^([1-9]\d?|100)$)"},
        {"RANDBETWEEN(1.5, 3)", R"(^(1\.5|2\.5)$)"},
        {"RANDBETWEEN(2, 1.5)", R"(^2$)"},
        {"RANDBETWEEN(-3, -3)", R"(^-3$)"},
        {"RANDPICK(\"apple\",\"banana\",\"orange\",\"lemon\")", R"(^(apple|banana|orange|lemon)$)"},
        {"RANDPICK(SPLIT(\"a-b\", \"-\"))", R"(^a,b$)"},
        {"FAKER(\"email\")", R"(^[a-z0-9._]+@example\.(com|org|net)$)"},
        {"FAKER(\"address\")", R"(^\d+ \w+ \w+$)"},
    };
    for (const auto &c : cases) {
        const QRegularExpression shape(c.shape);
        for (const QString &shown : f.evalRows(c.formula, 200))
            ASSERT_TRUE(shape.match(shown).hasMatch()) << c.formula << " gave " << shown.toStdString();
    }
    // Draws with few outcomes reach every one of them, which a stuck generator does not (missing one
    // by chance in 200 draws is below 1 in 10^24).
    const struct {
        const char *formula;
        QSet<QString> outcomes;
    } reached[] = {
        {"RANDBETWEEN(1.5, 3)", {"1.5", "2.5"}},
        {"RANDPICK(\"apple\",\"banana\",\"orange\",\"lemon\")", {"apple", "banana", "orange", "lemon"}},
    };
    for (const auto &c : reached) {
        const QStringList shown = f.evalRows(c.formula, 200);
        EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), c.outcomes) << c.formula;
    }
}

TEST_F(RandomFunctionsTest, BadArgumentsFail)
{
    const struct {
        const char *formula;
        const char *shown;
    } cases[] = {
        {"RANDBETWEEN(3, 1)", "#FAIL"},
        {"RANDBETWEEN(0, 4294967296)", "#FAIL"},
        {"RANDBETWEEN(0, 1/0)", "#FAIL"},
        {"RANDBETWEEN(\"a\", 1)", "#ERROR(invalid)"},
        {"RANDBETWEEN(1, SPLIT(\"\", \"-\"))", "#ERROR(invalid)"},
        {"FAKER(\"Email\")", "#ERROR(invalid)"},
        {"FAKER(SPLIT(\"\", \"-\"))", "#ERROR(invalid)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.text(c.formula), c.shown) << c.formula;
    // The widest span allowed still draws, from both halves of its range (all 32 bits are used).
    bool lowHalf = false, highHalf = false;
    for (const QString &shown : f.evalRows("RANDBETWEEN(0, 4294967295)", 64)) {
        bool number = false;
        const double v = shown.toDouble(&number);
        ASSERT_TRUE(number && v >= 0 && v <= 4294967295.0 && v == std::floor(v)) << shown.toStdString();
        (v < 2147483648.0 ? lowHalf : highHalf) = true;
    }
    EXPECT_TRUE(lowHalf && highHalf);
}

TEST_F(RandomFunctionsTest, CallSitesMadeInOneMillisecondDrawDifferently)
{
    // Two dice in one formula: with a shared seed the sum would always be even.
    QSet<QString> parities;
    for (const QString &shown : f.evalRows("MOD(RANDBETWEEN(1,6) + RANDBETWEEN(1,6), 2)", 100))
        parities.insert(shown);
    EXPECT_EQ(parities, (QSet<QString>{"0", "1"}));

    // One call site keeps its generator: a fresh parse starts another sequence.
    const QStringList first = f.evalRows("RAND()", 5);
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()).size(), 5);
    EXPECT_NE(f.evalRows("RAND()", 5), first);
}

TEST_F(RandomFunctionsTest, HelpExamplesHaveTheirShape)
{
    // The shown example result is one possible outcome; both it and a fresh draw have its shape.
    const struct {
        const char *name;
        const char *shape;
    } cases[] = {
        {"RAND", R"(^0\.\d+$)"},
        {"RANDBETWEEN", R"(^([1-9]\d?|100)$)"},
        {"RANDPICK", R"(^(apple|banana|orange|lemon)$)"},
        {"FAKER", R"(^[a-z0-9._]+@example\.(com|org|net)$)"},
    };
    for (const auto &c : cases) {
        const FormulaRegistryEntry *entry = FormulaRegistry::instance().find(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        const QRegularExpression shape(c.shape);
        EXPECT_TRUE(shape.match(entry->function->exampleResult).hasMatch()) << c.name;
        EXPECT_TRUE(shape.match(f.text(entry->function->example)).hasMatch()) << c.name;
    }
}

} // namespace
} // namespace qv
