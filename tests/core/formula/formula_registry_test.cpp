/*
 * Checks the function registry as a whole: which functions it holds, in what order and with what
 * argument limits, and whether their help agrees with what they compute. snapshot() turns the
 * entries into plain values, so that what eight threads saw can be compared after they finish. The
 * remaining tests walk the entries or look functions up by name, and the last one parses and
 * evaluates the help examples. Adding, renaming or reordering a function means updating the lists
 * here.
 */
#include "support/formula_test_support.h"

#include <gtest/gtest.h>

#include <QSet>

#include <thread>

using namespace qv;

namespace {

struct Snapshot {
    QString name;
    bool hidden;
    std::optional<int> minArgs, maxArgs;
    // Borrowed from the entry and used as an identity: equal pointers show that threads saw the
    // same object and not two equal copies.
    const FormulaFunction *function;
};

// Keeps the registry's order, because the comparisons below go by position and by the joined
// names.
std::vector<Snapshot> snapshot()
{
    std::vector<Snapshot> out;
    for (const FormulaRegistryEntry *e : FormulaRegistry::instance().entries())
        out.push_back({e->name, e->hidden, e->function->minArgs, e->function->maxArgs, e->function.get()});
    return out;
}

} // namespace

TEST(FormulaRegistry, FillsItselfOnceOnFirstUseFromAnyThread)
{
    // Several threads make the first call together; each sees the same registry, filled once.
    std::vector<std::vector<Snapshot>> seen(8);
    std::vector<std::thread> threads;
    // The vector has its eight elements before any thread starts and each thread writes only its
    // own, so the references stay valid and no lock is needed.
    for (std::vector<Snapshot> &out : seen)
        threads.emplace_back([&out] { out = snapshot(); });
    // The results may be read only after the joins, which also make the threads' writes visible
    // here.
    for (std::thread &t : threads)
        t.join();
    const std::vector<Snapshot> first = seen.front();
    // Empty lists would agree with one another, so the comparison loop needs at least one entry to
    // mean anything.
    ASSERT_FALSE(first.empty());
    for (const std::vector<Snapshot> &other : seen) {
        // Equal sizes are required before the loop below indexes both lists with the same i.
        ASSERT_EQ(other.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(other[i].name, first[i].name);
            EXPECT_EQ(other[i].function, first[i].function);
        }
    }
    QStringList names, hidden;
    for (const Snapshot &s : first) {
        names << s.name;
        if (s.hidden)
            hidden << s.name;
    }
    // The names are joined as the registry gives them, so a changed order fails just like a
    // missing name.
    EXPECT_EQ(
        names.join(' '),
        QStringLiteral(
            "COLUMN VAR EQ GT LT GTE LTE AND OR FIND NOT MAX MIN FIRST LAST SPLIT COUNT COUNTUNIQUE JOIN "
            "LEN LEFT RIGHT MID SUM AVERAGE MEDIAN SEQUENCE IF FAKER RAND RANDBETWEEN RANDPICK MOD QUOTIENT "
            "STARTSWITH ENDSWITH TEXT JSONPATH LOWER UPPER REGEXMATCH REGEXEXTRACT TOTEXT SEQPICK NOW TODAY "
            "DATE DATEADD DATEBETWEEN STARTOF DTEQ DTGT DTLT DTGTE DTLTE YEAR MONTH DAY WEEKDAY HOUR MINUTE SECOND"));
    EXPECT_EQ(hidden.join(' '), QStringLiteral("COLUMN VAR DTEQ DTGT DTLT DTGTE DTLTE"));
}

TEST(FormulaRegistry, ArgumentCounts)
{
    // A row lists names separated by single spaces that share the same limits. An empty maxArgs
    // means no upper limit: SUM takes one argument or more, JOIN two or more.
    struct Case {
        const char *names;
        std::optional<int> minArgs, maxArgs;
    } cases[] = {
        {"RAND NOW TODAY", 0, 0},
        {"COLUMN VAR NOT LEN FAKER LOWER UPPER TOTEXT YEAR MONTH DAY WEEKDAY HOUR MINUTE SECOND", 1, 1},
        {"EQ GT LT GTE LTE FIND SPLIT LEFT RIGHT RANDBETWEEN MOD QUOTIENT STARTSWITH ENDSWITH TEXT JSONPATH REGEXMATCH "
         "REGEXEXTRACT STARTOF",
         2, 2},
        {"MID IF DATEADD DATEBETWEEN DTEQ DTGT DTLT DTGTE DTLTE", 3, 3},
        {"AND OR MAX MIN FIRST LAST COUNT COUNTUNIQUE SUM AVERAGE MEDIAN RANDPICK SEQPICK", 1, std::nullopt},
        {"JOIN", 2, std::nullopt},
        {"SEQUENCE", 2, 3},
        {"DATE", 1, 6},
    };
    for (const Case &c : cases) {
        for (const QString &name : QString::fromLatin1(c.names).split(' ')) {
            const FormulaFunction *f = FormulaRegistry::instance().function(name);
            ASSERT_NE(f, nullptr) << name.toStdString();
            EXPECT_EQ(f->minArgs, c.minArgs) << name.toStdString();
            EXPECT_EQ(f->maxArgs, c.maxArgs) << name.toStdString();
        }
    }
}

TEST(FormulaRegistry, HiddenFunctionsAndDateHaveNoHelpAndVisibleOnesDo)
{
    for (const FormulaRegistryEntry *e : FormulaRegistry::instance().entries()) {
        SCOPED_TRACE(e->name.toStdString());
        // DATE is visible and yet has no help. For each entry the three help fields must be all
        // empty or all filled, never a mixture.
        const bool silent = e->hidden || e->name == QLatin1String("DATE");
        EXPECT_EQ(e->function->help.isEmpty(), silent);
        EXPECT_EQ(e->function->example.isEmpty(), silent);
        EXPECT_EQ(e->function->exampleResult.isEmpty(), silent);
    }
}

// Every visible function's example, evaluated, gives the example result shown beside it. Examples
// that offer two spellings ("A or B") are checked in both. Random and clock-bound results can only
// be checked for their shape; a group whose bodies are not built yet is skipped.
TEST(FormulaRegistry, HelpExamplesGiveTheirResults)
{
    qv::test::FormulaFixture f;
    // DATEADD and STARTOF are not random, but they give date-times, whose help results are written
    // differently from shown(). The date function tests compare those field by field.
    const QSet<QString> shapeOnly{"RAND", "RANDBETWEEN", "RANDPICK", "FAKER", "NOW", "TODAY", "DATEADD", "STARTOF"};
    for (const FormulaRegistryEntry *e : FormulaRegistry::instance().entries()) {
        if (e->function->example.isEmpty())
            continue;
        SCOPED_TRACE(e->function->example.toStdString());
        for (const QString &example : e->function->example.split(QStringLiteral(" or "))) {
            const ParsedFormula p = parseFormula(example);
            EXPECT_FALSE(p.error) << p.error->message.toStdString();
            const FormulaResult r = p.evaluate(f.context());
            if (!r.ok() && r.failure().message.endsWith(QLatin1String("is not available yet")))
                continue;
            ASSERT_TRUE(r.ok()) << r.failure().message.toStdString();
            const QString shown = qv::test::FormulaFixture::shown(r);
            // For the listed functions it is enough that the call succeeds and shows something.
            if (!shapeOnly.contains(e->name))
                EXPECT_EQ(shown, e->function->exampleResult);
            else
                EXPECT_FALSE(shown.isEmpty());
        }
    }
}
