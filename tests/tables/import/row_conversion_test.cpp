/*
 * Checks how source cells become typed table rows and how column types are proposed from a sample
 * of the rows. A source is loaded and given its load settings, then a PipelineInput names the
 * wanted columns and a RuntimeRecord maps each column id to a position in the source; the
 * conversion also writes the unmapped headers back into that record. The tests cover single cells,
 * large sheets converted in pieces, taking rows out of a workbook and reading it again, and the
 * inference itself. The show helper puts texts in quotes, so the text '2.5' and the number 2.5
 * never compare equal.
 */
#include "support/fixture_files.h"
#include "support/import_test_support.h"
#include "tables/file_byte_stream.h"
#include "tables/import/column_inference.h"
#include "tables/import/row_conversion.h"
#include "tables/import/row_conversion_test_support.h"
#include "tables/import/import_error.h"
#include "tables/xlsx/xlsx_source.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <new>
#include <optional>

namespace qv {
namespace {

using namespace test;

// One sheet with a header and two data rows, pairing values with number formats so that both the
// kind of a cell and its style can affect the result. Styles are registered in the workbook first
// because the cells refer to them by the returned index.
std::shared_ptr<Workbook> typedWorkbook()
{
    auto wb = std::make_shared<Workbook>();
    const std::uint32_t twoPlaces = wb->styleFor(QStringLiteral("0.00"));
    const std::uint32_t isoDate = wb->styleFor(QStringLiteral("yyyy-mm-dd"));
    const std::uint32_t usDate = wb->styleFor(QStringLiteral("[$-409]mmm d, yyyy"));
    const std::uint32_t general = wb->styleFor(QStringLiteral("General"));
    const std::uint32_t time = wb->styleFor(QStringLiteral("h:mm:ss"));
    Sheet s;
    s.name = QStringLiteral("S");
    // The flag is visible in the failures below: 3 is reported as an int, while 2.5, made without
    // it, is reported as a double.
    auto integral = [](double v, std::uint32_t style) {
        Cell c = Cell::makeNumber(v, style);
        c.integral = true;
        return c;
    };
    // Serial 45352 is 1 March 2024 and the added .75 is 18:00 on that day. The time
    // 0.0451041666666667 of a day is 3897 seconds, or 1:04:57. The last cell of the second data
    // row is absent.
    s.rows = {
        {Cell::makeText(QStringLiteral("num")), Cell::makeText(QStringLiteral("flag")),
         Cell::makeText(QStringLiteral("day")), Cell::makeText(QStringLiteral("textday")),
         Cell::makeText(QStringLiteral("time"))},
        {integral(3, twoPlaces), Cell::makeBoolean(true), Cell::makeDateSerial(45352, isoDate),
         Cell::makeText(QStringLiteral("Mar 1, 2024"), general), Cell::makeDateSerial(0.0451041666666667, time)},
        {Cell::makeNumber(2.5), Cell::makeBoolean(false), Cell::makeDateSerial(45352.75, isoDate),
         Cell::makeText(QStringLiteral("Dec 31, 2023"), usDate), Cell()},
    };
    wb->sheets.push_back(std::move(s));
    return wb;
}

TEST(RowConversion, WorkbookCellsByColumnType)
{
    XlsxSource s(nullptr);
    s.setWorkbook(typedWorkbook());
    s.applyLoadConfig({0, 0, true, QStringLiteral("S"), 100});
    // The row counts data rows from 0, without the header. The expected string holds either the
    // shown value or the failure message.
    struct Case {
        int row;
        int position;
        ColumnDefinition column;
        QString expected;
    };
    // The same cell is tried under several column types. Booleans turn into 1 and 0 in a number
    // column, but a date does not turn into a number, nor a number into a date.
    const std::vector<Case> cases = {
        {0, 0, col("t", ColumnType::text), "'3.00'"}, // rendered with the cell's own code
        {1, 0, col("t", ColumnType::text), "'2.5'"},  // no style: General
        {0, 1, col("t", ColumnType::text), "'TRUE'"},
        {1, 1, col("t", ColumnType::text), "'FALSE'"},
        {0, 2, col("t", ColumnType::text), "'2024-03-01'"},
        {0, 4, col("t", ColumnType::text), "'1:04:57.000000'"}, // a time of day is its duration text
        {0, 1, col("n", ColumnType::number), "1.0"},
        {1, 1, col("n", ColumnType::number), "0.0"},
        {0, 0, col("n", ColumnType::number), "3.0"},
        {0, 3, col("n", ColumnType::number), "#ERROR: Invalid number Mar 1, 2024(String)"},
        {0, 2, col("n", ColumnType::number),
         QStringLiteral("#ERROR: Invalid number %1(DateTime)")
             .arg(plainText(FormulaValue::dateTime(localMicros(2024, 3, 1))))},
        {0, 2, col("d", ColumnType::date), plainText(FormulaValue::dateTime(localMicros(2024, 3, 1)))},
        {1, 2, col("d", ColumnType::date), plainText(FormulaValue::dateTime(localMicros(2024, 3, 1, 18)))},
        // a text in a date column without a format reads with the first non-General code of the sample
        {0, 3, col("d", ColumnType::date), plainText(FormulaValue::dateTime(localMicros(2024, 3, 1)))},
        {0, 0, col("d", ColumnType::date), "#ERROR: Invalid date 3(int)"},
        {1, 0, col("d", ColumnType::date), "#ERROR: Invalid date 2.5(double)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("row %1 position %2 %3")
                         .arg(c.row)
                         .arg(c.position)
                         .arg(enumName(c.column.type))
                         .toStdString());
        const FormulaResult r = excelCellToColumnValue(s, c.position, s.cell(c.row, c.position), c.column);
        EXPECT_EQ(r.ok() ? show(*r) : r.failure().message, c.expected);
    }
    // The first text of this column is styled General, so the code comes from the second row, and
    // [$-409] in it gives the locale en-US.
    EXPECT_EQ(detectSheetColumnDateFormat(s, 3),
              (DateTemplateAndLocale{QStringLiteral("{::MMM} {::d}, {::yyyy}"), QStringLiteral("en-US")}));
    // A code without a locale tag leaves the locale empty.
    EXPECT_EQ(detectSheetColumnDateFormat(s, 2),
              (DateTemplateAndLocale{QStringLiteral("{::yyyy}-{::MM}-{::dd}"), QString()}));

    // The detected format serves one conversion and is never written into the pipeline.
    PipelineInput input;
    input.columns = {col("d", ColumnType::date)};
    input.keepUnmapped = true;
    RuntimeRecord r;
    // Position 3 is "textday", whose texts can be read as dates only through the detected format,
    // as the column itself has none.
    r.mapColumnConfig.set(QStringLiteral("d"), {true, 3, InvalidOp::stopD});
    const auto rows = s.toTableRows(input, r);
    ASSERT_EQ(rows.rowCount(), 2u);
    EXPECT_EQ(rows.cell(1, 0).asDateTime().micros, localMicros(2023, 12, 31));
    EXPECT_TRUE(input.columns[0].format.isEmpty());
    // The unmapped headers keep the order of the sheet, with the mapped "textday" left out.
    EXPECT_EQ(r.unmappedHeaders, (QStringList{"num", "flag", "day", "time"}));
    // An absent cell still takes its place among the extras, so they line up with the four
    // unmapped headers.
    ASSERT_EQ(rows.extraCells(1).size(), 4u);
    EXPECT_EQ(rows.extraCells(1)[0].cellKind, 1);
    EXPECT_EQ(show(rows.extraCells(1)[0].cellValue), QStringLiteral("2.5"));
    EXPECT_TRUE(rows.extraCells(1)[3].cellValue.isEmpty()) << "an absent cell";
}

// A sheet of a header ("n", "x") and `rows` rows: the number of the row (from 1) and its text, but
// the text "bad <row>" in place of the number where `bad` says.
std::shared_ptr<Workbook> numberedWorkbook(int rows, const std::function<bool(int)> &bad)
{
    auto wb = std::make_shared<Workbook>();
    Sheet s;
    s.name = QStringLiteral("S");
    s.rows.push_back({Cell::makeText(QStringLiteral("n")), Cell::makeText(QStringLiteral("x"))});
    // The text depends on the row number modulo 7, so a reader of the converted table can work out
    // from the number which text belongs beside it.
    for (int r = 1; r <= rows; ++r)
        s.rows.push_back({bad(r) ? Cell::makeText(QStringLiteral("bad %1").arg(r)) : Cell::makeNumber(r),
                          Cell::makeText(QStringLiteral("t%1").arg(r % 7))});
    wb->sheets.push_back(std::move(s));
    return wb;
}

TEST(RowConversion, ALargeSheetConvertsAsOnePassWould)
{
    // Enough rows for the conversion to split them: what it meets is met in row order.
    constexpr int kRows = 100000;
    PipelineInput input;
    input.columns = {col("n", ColumnType::number)};
    input.keepUnmapped = true;
    struct Case {
        const char *name;
        std::function<bool(int)> bad;
        std::optional<InvalidOp> op;
        std::optional<std::int64_t> limit;
        QString failure;       // empty when it converts
        std::size_t rows = 0;  // kept
    };
    // In the first case a piece holding row 90001 may fail before the one holding 70001, yet the
    // earlier row must be reported. In the second, rows 1 to 65536 are all skipped and then 35
    // multiples of 1000, which keeps 34429. In the third, the limit of 79999 stops one row short
    // of the bad one, so no failure may surface.
    const std::vector<Case> cases = {
        {"two bad rows far apart stop at the first", [](int r) { return r == 70001 || r == 90001; },
         InvalidOp::stop, std::nullopt, QStringLiteral("#ERROR: Invalid number bad 70001(String)")},
        {"skipped rows fill the first stretches", [](int r) { return r <= 65536 || r % 1000 == 0; },
         InvalidOp::skip, std::nullopt, QString(), std::size_t(kRows - 65536 - 35)}, // 66000, 67000, ... 100000
        {"the limit ends before the bad row", [](int r) { return r == 80000; }, std::nullopt, 79999, QString(),
         std::size_t(79999)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XlsxSource s(nullptr);
        s.setWorkbook(numberedWorkbook(kRows, c.bad));
        s.applyLoadConfig({0, 0, true, QStringLiteral("S"), 100});
        RuntimeRecord r;
        r.mapColumnConfig.set(QStringLiteral("n"), {true, 0, c.op});
        r.limit = c.limit;
        // The failing case is run for its side effects too: the record is inspected after the
        // throw.
        if (!c.failure.isEmpty()) {
            try {
                s.toTableRows(input, r);
                ADD_FAILURE() << "converted without failing";
            } catch (const ImportError &e) {
                EXPECT_EQ(e.message(), c.failure);
            }
            // The rows before the failure were kept, so the unmapped column was named.
            EXPECT_EQ(r.unmappedHeaders, QStringList{QStringLiteral("x")});
            continue;
        }
        const RunTable rows = s.toTableRows(input, r);
        EXPECT_EQ(r.unmappedHeaders, QStringList{QStringLiteral("x")});
        ASSERT_EQ(rows.rowCount(), c.rows);
        // Row numbers start at 1, so 0 is below the first. Strictly rising numbers prove that the
        // pieces were joined in order and that no row came twice.
        double previous = 0;
        for (std::size_t row = 0; row < rows.rowCount(); ++row) {
            const double n = *rows.cell(row, 0).toNumber().value;
            ASSERT_GT(n, previous) << "row " << row;
            ASSERT_FALSE(c.bad(int(n))) << "row " << row;
            // The extra cell must come from the same row as the number, even after rows were
            // skipped.
            ASSERT_EQ(rows.extraCells(row).at(0).cellValue.asText(), QStringLiteral("t%1").arg(int(n) % 7)) << "row " << row;
            previous = n;
        }
    }
}

// Flattens a row into its mapped cells followed by its extras, the latter prefixed with their
// kind, so that two conversions can be compared whole.
std::vector<std::vector<QString>> shownRows(const RunTable &rows)
{
    std::vector<std::vector<QString>> out;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        std::vector<QString> row;
        for (const FormulaValue &v : rows.row(r).cells())
            row.push_back(show(v));
        for (const ExtraCell &e : rows.extraCells(r))
            row.push_back(QStringLiteral("%1:%2").arg(e.cellKind).arg(show(e.cellValue)));
        out.push_back(row);
    }
    return out;
}

// A workbook read from a file gives its cells to the rows and is read again for another
// conversion; one read from bytes in memory cannot, and its callers keep it whole.
TEST(RowConversion, AWorkbookOfAFileIsReadAgainAfterTakingItsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xlsx"));
    const QByteArray bytes = test::readFixture(QStringLiteral("tables/fixtures/xlsx/openpyxl_typed.xlsx"));
    writeTestFile(path, bytes);
    // The sheet names used in the settings exist only after load, so the order here is load, name,
    // apply.
    XlsxSource s(std::make_unique<FileByteStream>(path));
    runTask(s.load());
    const LoadConfig config{0, 0, true, s.sheetNames().front(), 100};
    s.applyLoadConfig(config);
    PipelineInput input;
    // The proposed columns follow the order of the sheet, so the index in this list serves as the
    // position in the mapping below. Removing the last one leaves a single unmapped column.
    input.columns = s.inferColumns();
    input.columns.removeLast(); // carried as an unmapped column
    input.keepUnmapped = true;
    RuntimeRecord r;
    r.loadConfig = config;
    for (qsizetype p = 0; p < input.columns.size(); ++p)
        r.mapColumnConfig.set(input.columns[p].id, {true, int(p), std::nullopt});
    EXPECT_TRUE(s.canReload());
    // toTableRows leaves the source usable, so its result is the baseline. takeTableRows then
    // gives the same rows but leaves the source spent, and reload is needed before the next
    // conversion.
    const auto expected = shownRows(s.toTableRows(input, r));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.front().size(), std::size_t(input.columns.size() + 1));
    EXPECT_EQ(shownRows(s.takeTableRows(input, r)), expected);
    EXPECT_TRUE(s.spent());
    runTask(s.reload(config));
    EXPECT_FALSE(s.spent());
    EXPECT_EQ(shownRows(s.takeTableRows(input, r)), expected);

    // The source was spent by the last take, so it depends on the file, and with the file gone
    // reload has to throw an ImportError.
    QFile::remove(path);
    try {
        runTask(s.reload(config));
        ADD_FAILURE() << "read a file that is gone";
    } catch (const ImportError &) {
    }

    // A source over a byte buffer reports that it cannot reload, so it is converted with
    // toTableRows, which does not spend it.
    XlsxSource inMemory(std::make_unique<BufferByteStream>(bytes));
    runTask(inMemory.load());
    inMemory.applyLoadConfig(config);
    EXPECT_FALSE(inMemory.canReload());
    EXPECT_EQ(shownRows(inMemory.toTableRows(input, r)), expected);
}

// A conversion short of memory must say so as itself: the callers tell a bad_alloc ("too large to
// read") from other failures. Every other piece still runs.
TEST(RowConversion, APieceThatThrowsFailsTheWholeAsItThrewAfterTheOthersRan)
{
    // Atomic because the pieces may run on different threads.
    std::atomic<int> ran{0};
    try {
        // The count goes up before the throw, so the failing piece 5 is included in the expected
        // 64.
        forEachSideBySide(64, [&](std::size_t k) {
            ++ran;
            if (k == 5)
                throw std::bad_alloc();
        });
        ADD_FAILURE() << "no failure";
    } catch (const std::bad_alloc &) {
    } catch (...) {
        ADD_FAILURE() << "the failure came back as another exception";
    }
    EXPECT_EQ(ran.load(), 64);
}

TEST(ColumnInference, ProposesTypesFormatsAndLocales)
{
    struct CsvCase {
        QByteArray csv;
        std::vector<ColumnType> types;
    };
    // Surrounding spaces, exponents and Infinity still count as numbers, while a column with no
    // values is proposed as text. The limit on digits lies between 15 and 16: 123456789012345 is a
    // number and 4111111111111111 a text. Zeros that only pad do not count, so 1234567890123450000
    // and 0.000000000000000000012 stay numbers, but 00 is a text because a digit follows its
    // leading zero.
    const std::vector<CsvCase> csvCases = {
        {"a,b,c\n1, 2.5 ,x\n-3e2,Infinity,\n", {ColumnType::number, ColumnType::number, ColumnType::text}},
        {"a,b\n1,\n", {ColumnType::number, ColumnType::text}},
        {"a,b\n1\n", {ColumnType::number, ColumnType::text}}, // a short row reads as empty
        {"a,b\n", {ColumnType::text, ColumnType::text}},
        // Ids that a number column would not write back as typed: a leading zero before a digit,
        // or more significant digits than a double keeps.
        {"a,b,c,d,e\n1,2,3,4,5\n007,-02134,00.5,12345678901234567, +0012\n",
         {ColumnType::text, ColumnType::text, ColumnType::text, ColumnType::text, ColumnType::text}},
        {"a,b,c,d\n4111111111111111,1.234567890123456,0.1234567890123456,-1234567890123456e3\n",
         {ColumnType::text, ColumnType::text, ColumnType::text, ColumnType::text}},
        {"a,b,c,d,e,f,g\n0,0.5,-0.25,123456789012345,1234567890123450000,0.000000000000000000012,1e20\n"
         "0,.5, 7 ,-999999999999999,1.23456789012345000,0.0,00\n",
         {ColumnType::number, ColumnType::number, ColumnType::number, ColumnType::number, ColumnType::number,
          ColumnType::number, ColumnType::text}},
    };
    for (const CsvCase &c : csvCases) {
        SCOPED_TRACE(c.csv.toStdString());
        std::vector<ColumnType> types;
        // CSV cells carry no number format, so neither a format nor a locale may be proposed.
        for (const ColumnDefinition &d : csv(c.csv).inferColumns()) {
            types.push_back(d.type);
            EXPECT_FALSE(d.id.isEmpty());
            EXPECT_TRUE(d.format.isEmpty() && d.locale.isEmpty());
        }
        EXPECT_EQ(types, c.types);
    }

    auto wb = std::make_shared<Workbook>();
    const std::uint32_t twoPlaces = wb->styleFor(QStringLiteral("0.00"));
    const std::uint32_t usDate = wb->styleFor(QStringLiteral("[$-409]mmm d, yyyy"));
    const std::uint32_t plainDate = wb->styleFor(QStringLiteral("dd/mm/yyyy"));
    Sheet s;
    s.name = QStringLiteral("S");
    s.rows.push_back({Cell::makeText("mostly numbers"), Cell::makeText("texts first"), Cell::makeText("empty"),
                      Cell::makeText("us date"), Cell::makeText("date"), Cell::makeText("coded")});
    // These 50 rows fill the sample. The first column has 30 numbers against 20 texts and becomes
    // a number; the second is split 25 to 25 with the texts first and becomes text. In the fourth,
    // the US date code comes first and covers 40 of the 50 rows, so it supplies the format.
    for (int i = 0; i < 50; ++i) {
        s.rows.push_back({i < 30 ? Cell::makeNumber(i) : Cell::makeText("t"),
                          i < 25 ? Cell::makeText("t") : Cell::makeNumber(i), Cell(),
                          Cell::makeDateSerial(45000 + i, i < 40 ? usDate : plainDate),
                          Cell::makeDateSerial(45000 + i, plainDate), Cell::makeNumber(i, twoPlaces)});
    }
    // These texts lie beyond the sample: the third column is still proposed as a number, as an
    // empty workbook column is, unlike an empty CSV column.
    s.rows.push_back({Cell::makeText("past"), Cell::makeText("the"), Cell::makeText("sample"), Cell(), Cell(), Cell()});
    wb->sheets.push_back(s);
    XlsxSource x(nullptr);
    x.setWorkbook(wb);
    x.applyLoadConfig({0, 0, true, QStringLiteral("S"), 100});
    std::vector<std::tuple<QString, ColumnType, QString, QString>> got;
    // The id is left out of the comparison.
    for (const ColumnDefinition &d : x.inferColumns())
        got.emplace_back(d.name, d.type, d.format, d.locale);
    // Date codes are translated into templates, whereas the number code 0.00 is passed on as it
    // is.
    const std::vector<std::tuple<QString, ColumnType, QString, QString>> expected = {
        {"mostly numbers", ColumnType::number, "", ""},
        {"texts first", ColumnType::text, "", ""},
        {"empty", ColumnType::number, "", ""},
        {"us date", ColumnType::date, "{::MMM} {::d}, {::yyyy}", "en-US"},
        {"date", ColumnType::date, "{::dd}/{::MM}/{::yyyy}", ""},
        {"coded", ColumnType::number, "0.00", ""},
    };
    EXPECT_EQ(got, expected);

    // A sheet with only its header row proposes nothing.
    Sheet only;
    only.name = QStringLiteral("H");
    only.rows.push_back({Cell::makeText("a")});
    wb->sheets.push_back(only);
    // The source is given the workbook again after the sheet was added, and the settings then
    // select that sheet by name.
    x.setWorkbook(wb);
    x.applyLoadConfig({0, 0, true, QStringLiteral("H"), 100});
    EXPECT_TRUE(x.inferColumns().isEmpty());
}

} // namespace
} // namespace qv
