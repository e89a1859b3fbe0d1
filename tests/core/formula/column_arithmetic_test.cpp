#include "core/formula/column_arithmetic.h"

#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace qv;

namespace {

FormulaValue T(const char *s)
{
    return FormulaValue::text(QString::fromUtf8(s));
}

// Cells that a number column may meet: plain and extreme numbers, and every kind it must not read
// as a number (they sit beside the typed cells of a real column).
std::vector<FormulaValue> awkwardCells()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {
        FormulaValue::real(3),
        FormulaValue::real(-0.0),
        FormulaValue::real(0),
        FormulaValue::real(std::numeric_limits<double>::quiet_NaN()),
        FormulaValue::real(inf),
        FormulaValue::real(-inf),
        FormulaValue::real(1e308),
        FormulaValue::real(-1.7976931348623157e308),
        FormulaValue::real(5e-324),
        FormulaValue(),                   // no value
        FormulaValue::text(QString()),    // the empty text
        T(""),
        T("12"),                          // reads as a number, but is a text
        T(" 2.5 "),
        T("#ERROR"),
        FormulaValue::dateTime(86'400'000'000, true),
        FormulaValue::dateTime(5, false),
        FormulaValue::boolean(true),
        FormulaValue::integer(7),
        FormulaValue::integer(std::numeric_limits<std::int64_t>::min()),
        FormulaValue::list({FormulaValue::real(1)}),
    };
}

// Columns a and b hold every pair of awkward cells; g is a generic column (its first cell a list)
// whose other cells are plain numbers.
struct AwkwardTable {
    RunTable table;
    QStringList ids{"a", "b", "g"};

    AwkwardTable()
    {
        const std::vector<FormulaValue> cells = awkwardCells();
        std::vector<std::vector<FormulaValue>> rows;
        for (std::size_t i = 0; i < cells.size(); ++i)
            for (std::size_t j = 0; j < cells.size(); ++j)
                rows.push_back({cells[i], cells[j],
                                rows.empty() ? FormulaValue::list({}) : FormulaValue::real(double(j) - 4)});
        table = RunTable::fromRows(rows);
    }
};

QString shown(const FormulaResult &r)
{
    if (!r.ok())
        return QStringLiteral("failure: ") + r.failure().message;
    return QString::number(int(r.value().kind())) + u':' + plainText(r.value());
}

} // namespace

TEST(ColumnArithmetic, GivesTheGeneralResultWhereverItAnswers)
{
    const AwkwardTable t;
    ASSERT_EQ(t.table.column(0).storage(), TableColumn::Storage::real);
    ASSERT_EQ(t.table.column(2).storage(), TableColumn::Storage::generic);
    // The language has no exponent notation: a number near the largest double is spelled in digits.
    const QByteArray huge = "1" + QByteArray(300, '0');
    const QByteArray formulas[] = {
        "COLUMN(\"a\")*2",
        "COLUMN(\"a\")",
        "COLUMN(\"a\")/COLUMN(\"b\")",
        "(COLUMN(\"a\")-COLUMN(\"b\"))/0",
        "-COLUMN(\"a\")+COLUMN(\"b\")*0.5",
        "+COLUMN(\"b\")-COLUMN(\"a\")",
        huge + "*COLUMN(\"a\")*" + huge,
        "2/-COLUMN(\"b\")",
        "COLUMN(\"a\")+COLUMN(\"a\")+COLUMN(\"b\")+1-2*3/4",
        "COLUMN(\"g\")*2",
        "7",
    };
    const FormulaVariables variables;
    for (const QByteArray &text : formulas) {
        const ParsedFormula parsed = parseFormula(QString::fromUtf8(text));
        const std::optional<ColumnArithmetic> arithmetic =
            ColumnArithmetic::compile(parsed, t.ids, t.table.columnCount());
        ASSERT_TRUE(arithmetic) << text.constData();
        const bool readsA = text.contains("\"a\"");
        const bool readsB = text.contains("\"b\"");
        const bool readsG = text.contains("\"g\"");
        int answered = 0;
        for (std::size_t row = 0; row < t.table.rowCount(); ++row) {
            const TableRow view(t.table, row);
            const FormulaResult general = parsed.evaluate(FormulaContext{t.ids, view, variables});
            double fast = 0;
            if (!arithmetic->evaluate(t.table, row, fast)) {
                // Only a cell that is not a real number in a typed real column is declined.
                EXPECT_TRUE(readsG || (readsA && !view.cell(0).isReal()) || (readsB && !view.cell(1).isReal()))
                    << text.constData() << " at row " << row;
                continue;
            }
            ++answered;
            ASSERT_TRUE(general.ok() && general.value().isReal()) << text.constData() << " at row " << row << ": " << shown(general).toStdString();
            EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(general.value().asReal()))
                << text.constData() << " at row " << row << ": " << fast << " against " << shown(general).toStdString();
        }
        // 9 of the 21 awkward cells are real numbers: each column read keeps 9 in 21 rows.
        EXPECT_EQ(answered, readsG ? 0 : 441 * (readsA ? 9 : 21) / 21 * (readsB ? 9 : 21) / 21) << text.constData();
    }
}

TEST(ColumnArithmetic, LeavesEveryOtherFormulaToTheEvaluator)
{
    const AwkwardTable t;
    const QByteArray formulas[] = {
        "COLUMN(\"missing\")*2",
        "COLUMN(\"a\")*\"2\"",
        "VAR(\"a\")*2",
        "COLUMN(COLUMN(\"g\"))*2",
        "COLUMN(\"a\", \"b\")*2",
        "MOD(COLUMN(\"a\"),2)",
        "COLUMN(\"a\")*1" + QByteArray(400, '0'), // beyond the largest double
        "TRUE*COLUMN(\"a\")",
        "COLUMN(\"a\")*a",
        "LEN(\"ab\")*COLUMN(\"a\")",
    };
    for (const QByteArray &text : formulas)
        EXPECT_FALSE(ColumnArithmetic::compile(parseFormula(QString::fromUtf8(text)), t.ids, t.table.columnCount()))
            << text.constData();
    // A column the row has no cell for.
    EXPECT_FALSE(ColumnArithmetic::compile(parseFormula(QStringLiteral("COLUMN(\"b\")*2")), t.ids, 1));
    EXPECT_TRUE(ColumnArithmetic::compile(parseFormula(QStringLiteral("COLUMN(\"a\")*2")), t.ids, 1));
}

TEST(ColumnArithmetic, BlocksGiveTheNumbersOfTheRowsOrDecline)
{
    // The awkward pairs, and a long run of plain numbers (full blocks, a shorter last one).
    const AwkwardTable awkward;
    std::vector<std::vector<FormulaValue>> plainRows;
    for (int i = 0; i < 700; ++i)
        plainRows.push_back(
            {FormulaValue::real(i * 0.37 - 50), FormulaValue::real(i % 13 - 6.0), FormulaValue::real(i)});
    const RunTable plain = RunTable::fromRows(plainRows);
    const QByteArray formulas[] = {
        "COLUMN(\"a\")*3+COLUMN(\"b\")",
        "-(COLUMN(\"a\")-COLUMN(\"b\"))/COLUMN(\"b\")",
        "2/-COLUMN(\"b\")+COLUMN(\"a\")*COLUMN(\"a\")-1",
        "COLUMN(\"g\")*2",
        "7",
    };
    for (const RunTable *table : {&awkward.table, &plain}) {
        for (const QByteArray &text : formulas) {
            const ParsedFormula parsed = parseFormula(QString::fromUtf8(text));
            const std::optional<ColumnArithmetic> arithmetic =
                ColumnArithmetic::compile(parsed, awkward.ids, table->columnCount());
            ASSERT_TRUE(arithmetic) << text.constData();
            const std::size_t rows = table->rowCount();
            int blocks = 0;
            for (const std::size_t n :
                 {std::size_t(1), std::size_t(9), std::size_t(100), ColumnArithmetic::kBlockRows}) {
                for (std::size_t begin = 0; begin < rows; begin += (n + 1) / 2) {
                    const std::size_t count = std::min(n, rows - begin);
                    std::vector<double> block(count);
                    const bool answered = arithmetic->evaluateBlock(*table, begin, count, block.data());
                    bool every = true;
                    for (std::size_t i = 0; i < count; ++i) {
                        double one = 0;
                        if (!arithmetic->evaluate(*table, begin + i, one)) {
                            every = false;
                            continue;
                        }
                        if (answered) {
                            ASSERT_EQ(std::bit_cast<std::uint64_t>(block[i]), std::bit_cast<std::uint64_t>(one))
                                << text.constData() << " at row " << begin + i;
                        }
                    }
                    // A block answers exactly when every one of its rows does.
                    ASSERT_EQ(answered, every) << text.constData() << " from row " << begin << ", " << count;
                    blocks += answered;
                }
            }
            // The awkward table's g is generic: never read by blocks.
            EXPECT_EQ(blocks > 0, table == &plain || !text.contains("\"g\"")) << text.constData();
        }
    }
}
