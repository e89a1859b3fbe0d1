/*
 * Passes values through the export's cell functions with different column types and format
 * settings and checks the text, JSON value or workbook cell they give. CSV and JSON output is made
 * in two ways, by the formatting functions and by ExportCellWriter, and the first test requires
 * both to agree on each case. The later tests cover the rules that differ between outputs: what a
 * mismatched value turns into, which format wins, and when an unmapped field may become a number.
 */
#include "tables/export/export_cell_format.h"
#include "tables/export/export_cell_writer.h"

#include "support/export_test_support.h"

#include <cmath>
#include <limits>

using namespace qv;
using namespace qv::test;

namespace {

// config() leaves the format unset, while config(QString()) sets it to an empty one. The two
// differ in JSON, so a case must pick the one it means.
ExportColumnConfig config(std::optional<QString> format = std::nullopt, std::optional<QString> locale = std::nullopt)
{
    ExportColumnConfig c(QStringLiteral("c"));
    c.format = std::move(format);
    c.locale = std::move(locale);
    return c;
}

ColumnDefinition column(ColumnType type, const char *format = "")
{
    return ColumnDefinition(QStringLiteral("C"), type, QStringLiteral("c"), QString::fromUtf8(format));
}

const FormulaValue kNone;

// A null csv means the exact text is not checked; the case must still succeed and agree with the
// writer.
struct CsvCase {
    const char *label;
    ColumnDefinition column;
    ExportColumnConfig config;
    FormulaValue value;
    const char *csv;
};

} // namespace

TEST(ExportCellFormat, CsvCellsFollowTheColumnTypeAndFormats)
{
    const FormulaValue date = localDate("2024-01-31T13:45:07");
    // A value that does not fit its column gives an empty field and no failure, as "soon" in a
    // date column does, while a text column without a value writes the word null. Without a code,
    // numbers are cut to 15 significant digits: 0.1 + 0.2, stored as 0.30000000000000004, gives
    // 0.3. With General, 118613625549.71 shortens to 1.18614E+11. The grouping code rounds a half
    // away from zero, so -1234567.5 gives -1,234,568.
    const std::vector<CsvCase> cases = {
        {"date, no formats: default template", column(ColumnType::date), config(QString()), date,
         "2024-01-31T13:45:07"},
        {"date, config format wins", column(ColumnType::date, "{::yyyy}"), config(QStringLiteral("{::dd}.{::MM}.")),
         date, "31.01."},
        {"date, column format when config is empty", column(ColumnType::date, "{::yyyy}"), config(QString()), date,
         "2024"},
        {"date, text that reads is kept", column(ColumnType::date), config(), txt("2024-02-01T00:00:00"),
         "2024-02-01T00:00:00"},
        {"date, text that does not read", column(ColumnType::date), config(), txt("soon"), ""},
        {"date, number", column(ColumnType::date), config(), FormulaValue::real(5), ""},
        {"text, empty value", column(ColumnType::text), config(), kNone, "null"},
        {"text, real", column(ColumnType::text), config(), FormulaValue::real(2), "2.0"},
        {"number, General ignores the column format", column(ColumnType::number, "0.00"), config(),
         FormulaValue::real(1234.5), "1234.5"},
        {"number, configured code", column(ColumnType::number), config(QStringLiteral("0.00")),
         FormulaValue::integer(3), "3.00"},
        {"number, text read as a number", column(ColumnType::number), config(), txt("12.5"), "12.5"},
        {"number, empty text", column(ColumnType::number), config(), txt(""), ""},
        {"number, text that is no number", column(ColumnType::number), config(), txt("abc"), ""},
        {"number, text that cannot render as a date", column(ColumnType::number), config(QStringLiteral("yyyy")),
         txt("1e300"), ""},
        {"number, code with grouping", column(ColumnType::number), config(QStringLiteral("#,##0")),
         FormulaValue::real(-1234567.5), "-1,234,568"},
        {"number, General of an integer", column(ColumnType::number), config(QStringLiteral("GENERAL")),
         FormulaValue::integer(-123456789012), "-1.23457E+11"},
        {"number, General of a sum", column(ColumnType::number), config(QStringLiteral("General")),
         FormulaValue::real(118613625549.71), "1.18614E+11"},
        // Without a code of its own a number keeps every digit a spreadsheet holds.
        {"number, no code: an id", column(ColumnType::number), config(), FormulaValue::integer(-123456789012),
         "-123456789012"},
        {"number, no code: a sum", column(ColumnType::number), config(QString()), FormulaValue::real(118613625549.71),
         "118613625549.71"},
        {"number, no code: an average", column(ColumnType::number), config(), FormulaValue::real(2.0 / 3),
         "0.666666666666667"},
        {"number, no code: binary noise", column(ColumnType::number), config(), FormulaValue::real(0.1 + 0.2), "0.3"},
        {"number, no code: text read as a number", column(ColumnType::number), config(), txt(" 243856505.46"),
         "243856505.46"},
        {"date, template with a comma", column(ColumnType::date), config(QStringLiteral("{::MMM} {::d}, {::yyyy}")),
         date, "Jan 31, 2024"},
        {"date, template without a spreadsheet code", column(ColumnType::date),
         config(QStringLiteral("{::nosuchfield}")), date, nullptr},
        {"text, quotes and line breaks", column(ColumnType::text), config(), txt("say \"hi\"\r\nZ\u00fcrich"),
         "say \"hi\"\r\nZ\u00fcrich"},
    };
    for (const CsvCase &c : cases) {
        const Result<QString> r = formatCellForCsv(c.column, c.config, c.value);
        // Fatal, because the checks below read r.value(), which needs a successful result.
        ASSERT_TRUE(r.ok()) << c.label;
        if (c.csv) {
            EXPECT_EQ(r.value(), QString::fromUtf8(c.csv)) << c.label;
        }

        // The writer that files are encoded with gives the same field, quoted where CSV needs it,
        // and the same JSON value.
        const ExportCellWriter writer(c.column, c.config);
        ExportTextBuffer field;
        QString error;
        ASSERT_TRUE(writer.appendCsv(field, c.value, error)) << c.label;
        ExportTextBuffer expected;
        // The reference for the writer: the formatted text goes through the buffer's own CSV
        // quoting, so that text with quotes or line breaks is compared in its escaped form.
        expected.appendCsvField(r.value());
        EXPECT_EQ(field.take(), expected.take()) << c.label;
        ExportTextBuffer json;
        ASSERT_TRUE(writer.appendJson(json, c.value)) << c.label;
        // The buffer that held the expected CSV field is used again for JSON. This works because
        // take() hands over the content and leaves the buffer empty; leftovers would make the
        // comparison below fail.
        ASSERT_TRUE(appendJsonValue(expected, formatCellForJson(c.column, c.config, c.value)));
        EXPECT_EQ(json.take(), expected.take()) << c.label;
    }
    // A number value that the configured date code cannot render fails the export.
    EXPECT_FALSE(
        formatCellForCsv(column(ColumnType::number), config(QStringLiteral("yyyy")), FormulaValue::real(1e300)).ok());
    // The writer has to refuse the same value and also say why. The number 1e300 fails here, while
    // the text "1e300" in the cases above gives an empty field: a real number is not dropped
    // silently, text that cannot be used is.
    ExportTextBuffer out;
    QString error;
    EXPECT_FALSE(ExportCellWriter(column(ColumnType::number), config(QStringLiteral("yyyy")))
                     .appendCsv(out, FormulaValue::real(1e300), error));
    EXPECT_FALSE(error.isEmpty());
    // JSON has no notation for infinity, so the writer reports failure for such a number.
    EXPECT_FALSE(ExportCellWriter(column(ColumnType::number), config())
                     .appendJson(out, FormulaValue::real(std::numeric_limits<double>::infinity())));
}

TEST(ExportCellFormat, JsonCellsKeepNumbersAndGiveNullForWhatDoesNotFit)
{
    const FormulaValue date = localDate("2024-01-31T13:45:07");
    // A configured "" counts as the default template in JSON, not as the column's.
    EXPECT_EQ(plainText(formatCellForJson(column(ColumnType::date, "{::yyyy}"), config(QString()), date)),
              QStringLiteral("2024-01-31T13:45:07"));
    // With the format unset the column's own template applies, so the same date gives the year
    // alone.
    EXPECT_EQ(plainText(formatCellForJson(column(ColumnType::date, "{::yyyy}"), config(), date)),
              QStringLiteral("2024"));
    EXPECT_TRUE(formatCellForJson(column(ColumnType::date), config(), txt("soon")).isEmpty());
    // JSON does not read text as a number: "12.5" becomes an empty value here, although the CSV
    // cell of the same column type gives 12.5.
    EXPECT_TRUE(formatCellForJson(column(ColumnType::number), config(), txt("12.5")).isEmpty());
    EXPECT_TRUE(formatCellForJson(column(ColumnType::number), config(), FormulaValue::integer(7)).isInteger());
    // A text column gives the word null as text for a missing value, not an empty value.
    EXPECT_EQ(plainText(formatCellForJson(column(ColumnType::text), config(), kNone)), QStringLiteral("null"));
}

TEST(ExportCellFormat, WorkbookCells)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // number and text are both compared for each case, so the one that does not apply to the kind
    // is expected at its default, 0 or "".
    struct Case {
        const char *label;
        ColumnType type;
        FormulaValue value;
        CellKind kind;
        double number;
        const char *text;
    };
    // Values that a number or date column cannot hold are kept as text, where CSV would leave the
    // field empty: "n/a" stays "n/a". The date-time case adds 999000 microseconds to 13:45:07;
    // rounding would give 49508 seconds, so the expected 49507 shows that the part below a second
    // is cut off.
    const std::vector<Case> cases = {
        {"text of a number", ColumnType::text, FormulaValue::real(2), CellKind::Text, 0, "2.0"},
        {"text, no value", ColumnType::text, kNone, CellKind::Text, 0, "null"},
        {"number", ColumnType::number, FormulaValue::integer(4), CellKind::Number, 4, ""},
        {"number from text", ColumnType::number, txt("12.5"), CellKind::Number, 12.5, ""},
        {"number, empty text", ColumnType::number, txt(""), CellKind::Text, 0, ""},
        {"number, other text", ColumnType::number, txt("n/a"), CellKind::Text, 0, "n/a"},
        {"number, NaN is text", ColumnType::number, FormulaValue::real(nan), CellKind::Text, 0, "NaN"},
        {"number, infinite text is text", ColumnType::number, txt("Infinity"), CellKind::Text, 0, "Infinity"},
        {"date text", ColumnType::date, txt("tomorrow"), CellKind::Text, 0, "tomorrow"},
        // 2024-01-31 is serial 45322; 13:45:07 is 49507 seconds; the milliseconds are dropped.
        {"date-time", ColumnType::date,
         FormulaValue::dateTime(localDate("2024-01-31T13:45:07").asDateTime().micros + 999000), CellKind::DateSerial,
         45322 + 49507.0 / 86400, ""},
        {"date, boolean", ColumnType::date, FormulaValue::boolean(true), CellKind::Text, 0, "true"},
    };
    for (const Case &c : cases) {
        const Cell cell = valueToExcelCell(column(c.type), c.value);
        EXPECT_EQ(cell.kind, c.kind) << c.label;
        EXPECT_DOUBLE_EQ(cell.number, c.number) << c.label;
        EXPECT_EQ(cell.text, QString::fromUtf8(c.text)) << c.label;
    }
    // Serials count days from 1899-12-30, with the time as a fraction. 1900-03-01 is 61 days
    // later, and noon adds 0.5. From that day on this count agrees with the one spreadsheets use,
    // which includes a 29 February 1900.
    EXPECT_DOUBLE_EQ(dateTimeToSerial(CivilDateTime{1899, 12, 30}), 0);
    EXPECT_DOUBLE_EQ(dateTimeToSerial(CivilDateTime{1900, 3, 1, 12}), 61.5);
}

TEST(ExportCellFormat, UnmappedCells)
{
    // Two cells that cannot be turned into a workbook cell: one whose plain value is absent and
    // one with a cellKind that the conversion does not know. Both give no cell, and an empty plain
    // value below.
    ExtraCell absentPlain;
    absentPlain.plainValue.reset();
    ExtraCell unknown;
    unknown.cellKind = 3;

    EXPECT_FALSE(extraCellToExcelCell(absentPlain).has_value());
    EXPECT_FALSE(extraCellToExcelCell(unknown).has_value());
    // A workbook cell without a value makes no cell either, unlike a mapped text column, which
    // writes null.
    EXPECT_FALSE(extraCellToExcelCell(workbookExtra(kNone)).has_value());
    EXPECT_EQ(extraCellToExcelCell(workbookExtra(FormulaValue::boolean(true)))->kind, CellKind::Boolean);
    EXPECT_EQ(extraCellToExcelCell(workbookExtra(localDate("2024-01-31T13:45:00")))->kind, CellKind::DateSerial);

    // Plain values: CSV writes their plain text, JSON keeps their kind.
    EXPECT_EQ(plainText(extraCellToPlainValue(workbookExtra(localDate("2024-01-31T13:45:00")))),
              QStringLiteral("2024-01-31 13:45:00.000"));
    EXPECT_EQ(plainText(extraCellToPlainValue(workbookExtra(kNone))), QString());
    EXPECT_TRUE(extraCellToPlainValue(workbookExtra(FormulaValue::real(2))).isReal());
    EXPECT_TRUE(extraCellToPlainValue(absentPlain).isEmpty());
    EXPECT_TRUE(extraCellToPlainValue(unknown).isEmpty());
}

TEST(ExportCellFormat, UnmappedCsvFieldsBecomeNumbersOnlyWhenNothingIsLost)
{
    struct Case {
        const char *field;
        bool number;
    };
    // A field becomes a number when writing that number gives the same characters back. "1.50"
    // would return as 1.5, "00123" as 123 and "1e5" as 100000, and a phone number would lose its
    // plus sign, so these stay text.
    const std::vector<Case> cases = {
        {"123", true},
        {"-4.5", true},
        {"7.5", true},
        {"0", true},
        {"0.1", true},
        {"100000", true},
        {"00123", false},
        {"+4915112345678", false},
        {"12345678901234567890", false}, // past a double's 17 digits
        {"1.50", false},
        {"1e5", false},
        {" 12", false},
        {"0x1F", false},
        {"x", false},
        {"", false},
    };
    for (const Case &c : cases) {
        const std::optional<Cell> cell = extraCellToExcelCell(plainExtra(c.field));
        ASSERT_TRUE(cell.has_value()) << c.field;
        if (c.number) {
            EXPECT_EQ(cell->kind, CellKind::Number) << c.field;
            // Compared exactly, without a tolerance, since the cell must hold the very double the
            // text stands for. stod is called in this branch alone because it throws on fields
            // such as "x" and "".
            EXPECT_EQ(cell->number, std::stod(c.field)) << c.field;
        } else {
            EXPECT_EQ(cell->kind, CellKind::Text) << c.field;
            EXPECT_EQ(cell->text, QString::fromUtf8(c.field)) << c.field;
        }
    }
}
