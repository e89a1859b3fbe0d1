/*
 * Checks that setting a cell of a row either overwrites a value or adds one.
 */
#include "core/formula/table_row.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(TableRow, SetRowCellAppendsOrReplaces)
{
    TableRow row({FormulaValue::integer(1), FormulaValue()});
    EXPECT_TRUE(row.context.empty());
    EXPECT_TRUE(row.extraCells.empty());
    setRowCell(row, false, 1, FormulaValue::text(QStringLiteral("b")));
    // With true the value is appended and index 0 is ignored, so the integer 1 there survives.
    setRowCell(row, true, 0, FormulaValue::real(3));
    ASSERT_EQ(row.values.size(), 3u);
    EXPECT_EQ(plainText(row.values[0]), QStringLiteral("1"));
    EXPECT_EQ(plainText(row.values[1]), QStringLiteral("b"));
    EXPECT_EQ(plainText(row.values[2]), QStringLiteral("3.0"));
}
