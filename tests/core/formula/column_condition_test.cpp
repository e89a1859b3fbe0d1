/*
 * Holds ColumnCondition, which answers comparisons of number columns directly, to the verdicts of
 * the general formula evaluator. One table of awkward cells serves both tests. The first compiles
 * each formula and evaluates it row by row, in blocks and through the evaluator; a row may be
 * declined, but an answer must be the evaluator's. The second lists formulas that compile must
 * refuse, so that they are left to the evaluator.
 */
#include "core/formula/column_condition.h"

#include "core/formula/parsed_formula.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace qv;

namespace {

FormulaValue T(const char *s)
{
    return FormulaValue::text(QString::fromUtf8(s));
}

FormulaValue R(double v)
{
    return FormulaValue::real(v);
}

FormulaValue I(std::int64_t v)
{
    return FormulaValue::integer(v);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kTwo53 = std::int64_t(1) << 53; // integers beyond it are not all doubles

// Cells that a number column may meet: plain and extreme numbers, and every kind it must not read
// as a number of its own kind (they sit beside the typed cells of the column).
std::vector<FormulaValue> awkwardReals()
{
    // Several cells that are not reals carry a 3 or a 7, as text, date-time, integer or list.
    // Those are also constants in the formulas below, so reading such a cell as a number would
    // give a verdict where the row has to be declined.
    return {R(3),       R(-0.0),         R(0),    R(kNaN), R(kInf),  R(-kInf), R(-2.5), R(7), R(1e308),
            FormulaValue(), FormulaValue::text(QString()), T(""), T("3"), T("#ERROR"), FormulaValue::dateTime(3, true),
            FormulaValue::boolean(true), I(7), I(kTwo53 + 1), FormulaValue::list({R(3)})};
}

std::vector<FormulaValue> awkwardIntegers()
{
    // The neighbours 2^53 and 2^53 + 1 become the same double, so a comparison that converts the
    // integer first would call them equal.
    return {I(7),      I(0),  I(-1),     I(std::numeric_limits<std::int64_t>::min()), I(std::numeric_limits<std::int64_t>::max()),
            I(kTwo53), I(kTwo53 + 1), I(3), R(7), R(kNaN), FormulaValue(), T("7"), FormulaValue::boolean(false)};
}

// Columns a and b hold every pair of awkward reals, i an integer column cycling through awkward
// integers, g a generic column (its first cell a list) whose other cells are plain numbers.
struct AwkwardTable {
    RunTable table;
    QStringList ids{"a", "b", "i", "g"};
    // The name "missing" must stay out of this map, since the refusal test relies on it being
    // undefined. The entries big and bigReal differ by one as integers but not as doubles, which
    // tests exact comparison of an integer column with a real constant and the reverse.
    FormulaVariables variables{{"nan", R(kNaN)},          {"minusZero", R(-0.0)}, {"inf", R(kInf)},
                               {"seven", I(7)},           {"big", I(kTwo53 + 1)}, {"bigReal", R(double(kTwo53))},
                               {"text", T("3")},          {"none", FormulaValue()}, {"yes", FormulaValue::boolean(true)}};

    AwkwardTable()
    {
        const std::vector<FormulaValue> reals = awkwardReals();
        const std::vector<FormulaValue> integers = awkwardIntegers();
        std::vector<std::vector<FormulaValue>> rows;
        // While a row is being built, rows.size() is still its index: row 20 takes integer 20 % 13
        // = 7, the plain 3. The 19 reals give 361 rows, and as 19 and 13 share no factor, each
        // cell of a and of b meets every integer cell.
        for (std::size_t x = 0; x < reals.size(); ++x)
            for (std::size_t y = 0; y < reals.size(); ++y)
                rows.push_back({reals[x], reals[y], integers[rows.size() % integers.size()],
                                rows.empty() ? FormulaValue::list({}) : R(double(y) - 4)});
        table = RunTable::fromRows(rows);
    }

    // Whether the cell of column `c` at `row` is a number held in its column's typed storage.
    bool typedNumber(std::size_t row, std::size_t c) const
    {
        // The kind has to match the storage exactly: an integer 7 in the real column a does not
        // count, nor does a real 7 in the integer column i. No cell of a generic column counts,
        // even a plain number.
        const FormulaValue v = table.cell(row, c);
        switch (table.column(c).storage()) {
        case TableColumn::Storage::real: return v.isReal();
        case TableColumn::Storage::integer: return v.isInteger();
        default: return false;
        }
    }
};

// The number of the kind goes before the text, so that values of different kinds with the same
// text can be told apart in a failure message.
QString shown(const FormulaResult &r)
{
    if (!r.ok())
        return QStringLiteral("failure: ") + r.failure().message;
    return QString::number(int(r.value().kind())) + u':' + plainText(r.value());
}

} // namespace

TEST(ColumnCondition, GivesTheGeneralVerdictWhereverItAnswers)
{
    const AwkwardTable t;
    // What typedNumber expects depends on these storages, so a change in how fromRows picks them
    // should stop the test here and not show up as many wrong verdicts.
    ASSERT_EQ(t.table.column(0).storage(), TableColumn::Storage::real);
    ASSERT_EQ(t.table.column(2).storage(), TableColumn::Storage::integer);
    ASSERT_EQ(t.table.column(3).storage(), TableColumn::Storage::generic);

    QStringList formulas;
    // The signs are part of the formula text, so compile has to accept a negated literal, a double
    // negation and a negated variable as constants. With 2 columns, 13 constants and 6 operators
    // the loops below make 156 formulas.
    const QStringList constants = {"3",          "0",           "-0",          "7",           "-2.5",
                                   "--3",        "VAR(\"nan\")", "VAR(\"minusZero\")", "VAR(\"inf\")", "VAR(\"seven\")",
                                   "VAR(\"big\")", "VAR(\"bigReal\")", "-VAR(\"inf\")"};
    for (const char *column : {"a", "i"})
        for (const QString &constant : constants)
            for (const char *op : {"EQ(%1,%2)", "NOT(EQ(%1,%2))", "LT(%1,%2)", "GT(%1,%2)", "LTE(%1,%2)", "GTE(%1,%2)"})
                formulas << QString::fromLatin1(op).arg(QStringLiteral("COLUMN(\"%1\")").arg(QLatin1String(column)),
                                                       constant);
    // These nest AND, OR and NOT, also with a single argument. The last one reads the generic
    // column g and must decline each row, even where COLUMN("a") alone would settle the OR.
    formulas << R"(AND(GTE(COLUMN("a"),0)))"
             << R"(AND(GTE(COLUMN("a"),0),LT(COLUMN("b"),3)))"
             << R"(OR(EQ(COLUMN("a"),VAR("nan")),NOT(GT(COLUMN("i"),VAR("big"))),LT(COLUMN("b"),-0)))"
             << R"(NOT(AND(GTE(COLUMN("a"),0),OR(LT(COLUMN("b"),-1),EQ(COLUMN("i"),7)))))"
             << R"(AND(OR(GT(COLUMN("a"),VAR("bigReal"))),NOT(NOT(LTE(COLUMN("i"),VAR("bigReal"))))))"
             << R"(OR(GT(COLUMN("g"),0),GT(COLUMN("a"),0)))";

    for (const QString &text : formulas) {
        const ParsedFormula parsed = parseFormula(text);
        // The variables are handed over here and not to evaluate, so their values and kinds must
        // be known when the condition is compiled.
        const std::optional<ColumnCondition> condition =
            ColumnCondition::compile(parsed, t.ids, t.table.columnCount(), t.variables);
        ASSERT_TRUE(condition) << text.toStdString();
        std::vector<std::size_t> reads;
        // Searching for the id within its quotes keeps the a in VAR("nan") from counting as a read
        // of column a.
        for (std::size_t c = 0; c < 4; ++c)
            if (text.contains(QStringLiteral("\"%1\"").arg(t.ids[qsizetype(c)])))
                reads.push_back(c);
        int answered = 0;
        // Blocks of rows give the verdicts of their rows one by one, in place whatever the block's start.
        std::vector<std::uint64_t> verdicts;
        std::vector<std::uint64_t> declined;
        // A block returns one bit per row in a 64-bit word, so it can hold at most 64 rows. Steps
        // of 61 make the blocks start off any multiple of 64, and the 361 rows end in a shorter
        // block of 56.
        for (std::size_t first = 0; first < t.table.rowCount(); first += 61) {
            const std::size_t count = std::min<std::size_t>(61, t.table.rowCount() - first);
            verdicts.push_back(0);
            declined.push_back(0);
            condition->evaluate(t.table, first, count, verdicts.back(), declined.back());
        }
        for (std::size_t row = 0; row < t.table.rowCount(); ++row) {
            // Bit 0 is the first row of the block, not of the table: row 130 is bit 8 of word 2.
            const bool blockVerdict = verdicts[row / 61] >> (row % 61) & 1;
            const bool blockDeclined = declined[row / 61] >> (row % 61) & 1;
            const TableRow view(t.table, row);
            const FormulaResult general = parsed.evaluate(FormulaContext{t.ids, view, t.variables});
            // A row must be answered exactly when each column the formula names holds a typed
            // number there. The checks below test both directions, so an AND or OR already decided
            // by one side still declines on an untyped cell in the other.
            bool typed = true;
            for (const std::size_t c : reads)
                typed = typed && t.typedNumber(row, c);
            bool fast = false;
            if (!condition->evaluate(t.table, row, fast)) {
                EXPECT_FALSE(typed) << text.toStdString() << " declined row " << row;
                // A declined row must also leave its verdict bit clear, so the verdict word alone
                // never reports it as true.
                EXPECT_TRUE(blockDeclined && !blockVerdict) << text.toStdString() << " in a block at row " << row;
                continue;
            }
            EXPECT_TRUE(!blockDeclined && blockVerdict == fast) << text.toStdString() << " in a block at row " << row;
            EXPECT_TRUE(typed) << text.toStdString() << " answered row " << row;
            ++answered;
            ASSERT_TRUE(general.ok() && general.value().isBoolean()) << text.toStdString() << " at row " << row << ": " << shown(general).toStdString();
            EXPECT_EQ(fast, general.value().asBoolean()) << text.toStdString() << " at row " << row;
        }
        if (text.contains(QStringLiteral("\"g\""))) {
            EXPECT_EQ(answered, 0) << text.toStdString();
        } else {
            // Without an answered row the comparison with the evaluator would never have run, and
            // the formula would pass unchecked.
            EXPECT_GT(answered, 0) << text.toStdString();
        }
    }
}

TEST(ColumnCondition, LeavesEveryOtherFormulaToTheEvaluator)
{
    const AwkwardTable t;
    // The refusals cover constants that are not numbers, a constant on the left, two columns,
    // wrong argument counts, arithmetic on either side and formulas that are not comparisons.
    // Constant parts are not folded, so even 3+1 is refused, as is a bare TRUE inside AND.
    const QString formulas[] = {
        R"(GT(COLUMN("a"),"3"))",
        R"(GT(COLUMN("a"),VAR("text")))",
        R"(GT(COLUMN("a"),VAR("none")))",
        R"(GT(COLUMN("a"),VAR("missing")))",
        R"(GT(COLUMN("a"),VAR("yes")))",
        R"(GT(COLUMN("a"),TRUE))",
        R"(GT(3,COLUMN("a")))",
        R"(GT(COLUMN("a"),COLUMN("b")))",
        R"(GT(COLUMN("missing"),3))",
        R"(GT(COLUMN("a")))",
        R"(GT(COLUMN("a"),3,4))",
        R"(NOT(GT(COLUMN("a"),3),TRUE))",
        R"(DTGT(COLUMN("a"),3,FALSE))",
        R"(GT(LOWER(COLUMN("a")),3))",
        R"(GT(COLUMN("a")*2,3))",
        R"(GT(COLUMN("a"),3+1))",
        R"(GT(COLUMN("a"),VAR(COLUMN("b"))))",
        R"(AND(GT(COLUMN("a"),3),TRUE))",
        R"(IF(GT(COLUMN("a"),3),TRUE,FALSE))",
        R"(COLUMN("a"))",
        QStringLiteral("GT(COLUMN(\"a\"),1") + QString(400, u'0') + u')', // beyond the largest double
    };
    for (const QString &text : formulas)
        EXPECT_FALSE(ColumnCondition::compile(parseFormula(text), t.ids, t.table.columnCount(), t.variables)) << text.toStdString();
    // A column the row has no cell for.
    EXPECT_FALSE(ColumnCondition::compile(parseFormula(R"(GT(COLUMN("b"),2))"), t.ids, 1, t.variables));
    // Column a has index 0, within a row of one cell, so the narrow row alone does not cause a
    // refusal.
    EXPECT_TRUE(ColumnCondition::compile(parseFormula(R"(GT(COLUMN("a"),2))"), t.ids, 1, t.variables));
}
