// The writer reads the cells of typed columns from their storage (pool bytes, numbers, memoised
// dates); every byte must be what the per-cell formatting of the values gives.

#include "core/format/general_number_format.h"
#include "tables/export/export_cell_format.h"
#include "tables/export/export_cell_writer.h"
#include "tables/export/export_error.h"
#include "tables/export/general_number_writer.h"

#include "support/export_test_support.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

using namespace qv;
using namespace qv::test;

namespace {

// Each column's cells cycle through its cases, so every case meets every other and dates repeat.
struct CaseColumn {
    // Serves both as the column's id and as its heading, so it is also the CSV header and the JSON
    // key that the expected bytes use.
    const char *id;
    ColumnType type;
    const char *format; // the column's own
    // With nullopt the export config leaves the format unset and the column's own applies, as
    // column u shows. A set but empty string is a separate state, which column c covers.
    std::optional<QString> configFormat;
    // Row r takes the cell at r % cells.size(), so lists of different lengths drift against each
    // other. With 12 texts and 21 reals, row 14 pairs text 2 with real 14.
    std::vector<FormulaValue> cells;
};

// Microseconds in a day (86,400 s times 1,000,000), the unit of the date values built below.
constexpr std::int64_t kDay = 86'400'000'000;

std::vector<CaseColumn> caseColumns()
{
    const FormulaValue local = localDate("2024-01-31T13:45:00");
    // Offsets run from 0 to 1299 days, so entries 1300 to 1499 meet the first 200 days again. The
    // extra hour depends on i, not on the day: day 0 comes first at 14:45 (i = 0) and later at
    // 13:45 (i = 1300, and 1300 % 7 is 5). A memo that took the day alone for its key would
    // therefore give wrong text.
    std::vector<FormulaValue> days;
    // More distinct days than the memo has slots, each met several times, two of them at a time of day.
    for (int i = 0; i < 1500; ++i)
        days.push_back(FormulaValue::dateTime(local.asDateTime().micros + std::int64_t(i % 1300) * kDay
                                              + (i % 7 == 0 ? 3'600'000'000 : 0)));
    days.push_back(txt("2024-01-31T13:45:00")); // a text that reads as a date
    days.push_back(txt("nope"));
    days.push_back(FormulaValue());
    days.push_back(txt(""));
    std::vector<FormulaValue> utcDays;
    // The base is 2023-11-14 22:13:20 UTC, and nine different days repeat over the forty cells.
    // The last argument marks a value as UTC.
    for (int i = 0; i < 40; ++i)
        utcDays.push_back(FormulaValue::dateTime(1'700'000'000'000'000 + std::int64_t(i % 9) * kDay, true));
    utcDays.push_back(FormulaValue::dateTime(1'700'000'000'000'000, false)); // a local one in a UTC column

    // Three columns share these values: n without a format, f with 0.00 and e with General. The
    // list mixes signed zeros, extremes of size, sums with binary tails (182.41 * 3 + 61 must read
    // 608.23), an integer, numeric and other texts, and empty cells.
    std::vector<FormulaValue> reals = {
        FormulaValue::real(182.41 * 3 + 61),
        FormulaValue::real(-0.0),
        FormulaValue::real(0.0),
        FormulaValue::real(1e300),
        FormulaValue::real(-4.9e-324),
        FormulaValue::real(1e-7),
        FormulaValue::real(5.0),
        FormulaValue::real(-987654321.123),
        FormulaValue::real(999999999.99),
        FormulaValue::real(123456789.987654),
        FormulaValue::real(0.1 + 0.2),
        FormulaValue::real(1e9),
        FormulaValue::real(12345678901.0),
        FormulaValue::real(0.000123456789),
        FormulaValue::real(118613625549.71),
        FormulaValue::integer(42),
        txt("7.25"),
        txt("abc"),
        txt(""),
        FormulaValue(),
        FormulaValue::real(-1.0),
    };
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold, so a detour
    // through double would change it. The trailing real and text are exceptions inside a column
    // that still has to use integer storage.
    std::vector<FormulaValue> integers = {
        FormulaValue::integer(7),
        FormulaValue::integer(-3),
        FormulaValue::integer(9007199254740993),
        FormulaValue::integer(-123456789012),
        FormulaValue::integer(0),
        FormulaValue::integer(1'000'000'000),
        FormulaValue::integer(-1),
        FormulaValue::integer(123),
        FormulaValue::integer(88),
        FormulaValue::integer(100000),
        FormulaValue::integer(5),
        FormulaValue::integer(6),
        FormulaValue::real(2.5),
        txt("x"),
    };
    // Some of these texts fit Latin-1 and others need wide characters, so both forms of pool bytes
    // are read. The number 12.5 and the empty cells are exceptions that must not turn the column
    // generic.
    std::vector<FormulaValue> texts = {
        txt("plain"),
        txt("a,b"),
        txt("say \"hi\""),
        txt("cr\rlf\nend"),
        txt("Z\u00fcrich \u00e9t\u00e9 \u00ff"),
        txt("\u6771\u4eac \U0001F600, \"wide\""),
        FormulaValue::text(QString(QChar(0xD800)) + QStringLiteral("lone")),
        txt("tab\tback\\slash\x01"),
        txt(""),
        FormulaValue(),
        FormulaValue::real(12.5),
        txt("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"),
    };
    // Mixed kinds in every row: the column turns generic.
    std::vector<FormulaValue> mixed = {txt("m,1"), FormulaValue::real(2.5), FormulaValue::boolean(true)};

    // The order matters: the storage checks in the test address columns by position (0 is t, 4 is
    // d, 8 is g), and the spelled-out rows list fields in this order. The format of column b has
    // no spreadsheet equivalent, so its date cells must show an error text in the CSV.
    return {
        {"t", ColumnType::text, "", std::nullopt, texts},
        {"n", ColumnType::number, "", std::nullopt, reals},
        {"i", ColumnType::number, "", std::nullopt, integers},
        {"f", ColumnType::number, "", QStringLiteral("0.00"), reals},
        {"d", ColumnType::date, "", std::nullopt, days},
        {"u", ColumnType::date, "{::dd}, {::MMM} {::yyyy} {::HH}h", std::nullopt, utcDays},
        {"c", ColumnType::date, "{::yyyy}/{::MM}/{::dd}", QString(),
         utcDays}, // a configured "" differs between CSV and JSON
        {"b", ColumnType::date, "{::yyy}", std::nullopt, days},
        {"g", ColumnType::text, "", std::nullopt, mixed},
        {"e", ColumnType::number, "", QStringLiteral("General"), reals},
    };
}

// Builds the table from the cases and also computes the expected files from its rows, one cell at
// a time, so writer and reference read the same data.
struct CaseTable : ExportRunFixture {
    std::vector<CaseColumn> cases = caseColumns();
    // The longest list has 1504 cells, so 4000 rows run through it more than twice and its dates
    // come back after many others.
    static constexpr std::size_t kRows = 4000;

    CaseTable()
    {
        for (const CaseColumn &c : cases)
            addColumn(c.id, c.id, c.type, c.format);
        // Names of the two extra columns that no column definition covers. They follow the defined
        // columns in the header, and expectedJson pairs them with a row's extra cells by position.
        unmapped = {QStringLiteral("X"), QStringLiteral("Y")};
        for (std::size_t r = 0; r < kRows; ++r) {
            std::vector<FormulaValue> cells;
            for (const CaseColumn &c : cases)
                cells.push_back(c.cells[r % c.cells.size()]);
            // Every third row, from row 0, has an empty first extra; the others hold a text whose
            // comma forces quoting in CSV.
            std::vector<ExtraCell> extras = {plainExtra(r % 3 ? "x,1" : ""), workbookExtra(FormulaValue::real(0.5))};
            // Every fifth row is one extra short. Row 0 is such a row, yet its spelled-out CSV
            // below ends in two empty fields, so a missing extra still keeps its place.
            if (r % 5 == 0)
                extras.pop_back();
            addRow(std::move(cells), std::move(extras));
        }
    }

    ExportSpec spec(const char *format) const
    {
        // The id list stays empty because the columns are named by the configs appended below,
        // which can also carry a format.
        ExportSpec s = exportOf(format, "all", {});
        for (const CaseColumn &c : cases) {
            ExportColumnConfig config(QString::fromUtf8(c.id));
            config.format = c.configFormat;
            s.configs.append(config);
        }
        return s;
    }

    const ColumnDefinition &definition(const CaseColumn &c) const
    {
        // The lookup is dereferenced unchecked, so the case has to be one that the constructor
        // added. The reference points into the fixture's columns.
        return columns.find(QString::fromUtf8(c.id))->column;
    }

    // The file as formatCellForCsv and formatCellForJson give each cell's value.
    QByteArray expectedCsv() const
    {
        ExportTextBuffer out;
        QStringList headers;
        for (const CaseColumn &c : cases)
            headers << QString::fromUtf8(c.id);
        headers << unmapped;
        for (qsizetype i = 0; i < headers.size(); ++i) {
            if (i > 0)
                out.append(',');
            out.appendCsvField(headers[i]);
        }
        for (std::size_t r = 0; r < kRows; ++r) {
            // The line end goes before each data row, so the file ends without one after the last
            // row.
            out.append(std::string_view("\r\n"));
            for (std::size_t k = 0; k < cases.size(); ++k) {
                if (k > 0)
                    out.append(',');
                // Only the format is set here; the column itself is passed as its definition.
                ExportColumnConfig config;
                config.format = cases[k].configFormat;
                const Result<QString> field = formatCellForCsv(definition(cases[k]), config, rows.cell(r, k));
                // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning
                // void. The value is then read only when there is one, and a failed cell leaves
                // its field blank.
                EXPECT_TRUE(field.ok()) << r << " " << k;
                if (field.ok())
                    out.appendCsvField(field.value());
            }
            for (const ExtraCell &extra : rows.extraCells(r)) {
                out.append(',');
                const FormulaValue value = extraCellToPlainValue(extra);
                // An empty extra adds nothing after its comma, which gives a bare field.
                if (!value.isEmpty())
                    out.appendCsvField(plainText(value));
            }
        }
        return out.take();
    }

    // The JSON counterpart: one array with an object per row, no white space, keys in column order
    // and then the extras.
    QByteArray expectedJson() const
    {
        ExportTextBuffer out;
        out.append('[');
        for (std::size_t r = 0; r < kRows; ++r) {
            out.append(std::string_view(r > 0 ? ",{" : "{"));
            for (std::size_t k = 0; k < cases.size(); ++k) {
                if (k > 0)
                    out.append(',');
                out.appendJsonString(QString::fromUtf8(cases[k].id));
                out.append(':');
                ExportColumnConfig config;
                config.format = cases[k].configFormat;
                // The result is checked because a value may have no JSON form; the infinity test
                // below covers such a case.
                EXPECT_TRUE(appendJsonValue(out, formatCellForJson(definition(cases[k]), config, rows.cell(r, k))));
            }
            const std::vector<ExtraCell> extras = rows.extraCells(r);
            for (std::size_t e = 0; e < extras.size(); ++e) {
                out.append(',');
                // Indexing by position requires that a row has no more extras than there are
                // names, here two.
                out.appendJsonString(unmapped[qsizetype(e)]);
                out.append(':');
                EXPECT_TRUE(appendJsonValue(out, extraCellToPlainValue(extras[e])));
            }
            out.append('}');
        }
        out.append(']');
        return out.take();
    }
};

// Where two byte strings first differ, for a readable failure.
std::string firstDifference(const QByteArray &a, const QByteArray &b)
{
    // If one string is a prefix of the other, i stops at the shorter length and that side's
    // excerpt ends there.
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // Shows up to 80 bytes starting 40 before the difference. The start is clamped to 0 for
    // differences near the beginning.
    return "at " + std::to_string(i) + ": \"" + a.mid(std::max<qsizetype>(0, i - 40), 80).toStdString() + "\" vs \""
        + b.mid(std::max<qsizetype>(0, i - 40), 80).toStdString() + "\"";
}

} // namespace

// Writes the same table as CSV and as JSON and compares each with its per-cell reference. The
// storage checks come first: without them a column that had turned generic could pass without
// exercising the typed paths.
TEST(ExportTypedCells, CsvAndJsonBytesEqualTheFormattedValues)
{
    CaseTable t;
    // The columns hold what the cases are about: typed storage with odd cells, and one generic.
    EXPECT_EQ(t.rows.column(0).storage(), TableColumn::Storage::text);
    EXPECT_EQ(t.rows.column(1).storage(), TableColumn::Storage::real);
    EXPECT_EQ(t.rows.column(2).storage(), TableColumn::Storage::integer);
    EXPECT_EQ(t.rows.column(4).storage(), TableColumn::Storage::dateTime);
    // The column counts as UTC although its last case is a local time.
    EXPECT_TRUE(t.rows.column(5).utc());
    EXPECT_EQ(t.rows.column(8).storage(), TableColumn::Storage::generic);

    t.write(t.spec("csv"), true);
    t.write(t.spec("json"), true);
    // Outputs are read by position in the order of the two writes, so the count must hold before
    // they are indexed.
    ASSERT_EQ(t.outputs.size(), 2u);
    const QByteArray csv = t.outputs[0].second->openBytes();
    const QByteArray json = t.outputs[1].second->openBytes();
    const QByteArray expectedCsv = t.expectedCsv();
    const QByteArray expectedJson = t.expectedJson();
    // Comparing inside EXPECT_TRUE keeps a failure to the short excerpt instead of printing two
    // files of 4000 rows.
    EXPECT_TRUE(csv == expectedCsv) << firstDifference(csv, expectedCsv);
    EXPECT_TRUE(json == expectedJson) << firstDifference(json, expectedJson);

    // A few fields spelled out, so that the reference itself is pinned.
    EXPECT_TRUE(
        csv.startsWith("t,n,i,f,d,u,c,b,g,e,X,Y\r\nplain,608.23,7,608.23,2024-01-31T14:45:00,\"14, Nov 2023 22h\","
                       "2023/11/14,\"ERROR the date field \"\"yyy\"\" has no spreadsheet format\",\"m,1\",608.23,,\r\n"));
    // Row 5: text 5 is quoted for its comma with its quotes doubled, real 5 is 1e-7 and integer 5
    // is 1,000,000,000.
    EXPECT_TRUE(csv.contains("\n\"\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80, \"\"wide\"\"\",1E-07,1000000000,"));
    // Row 4: the smallest subnormal reads -5E-324 without a format but -0.00 under 0.00, which
    // keeps the sign.
    EXPECT_TRUE(csv.contains("\nZ\xc3\xbcrich \xc3\xa9t\xc3\xa9 \xc3\xbf,-5E-324,0,-0.00,"));
    // Numbers without a code keep their digits; the General code still cuts them.
    EXPECT_TRUE(csv.contains("\r\n\"say \"\"hi\"\"\",118613625549.71,7,118613625549.71,"));
    // Row 31 (31 % 21 is 10, 31 % 14 is 3): 0.1 + 0.2 reads 0.3 without a format and 0.30 under
    // 0.00.
    EXPECT_TRUE(csv.contains(",0.3,-123456789012,0.30,"));
    EXPECT_TRUE(csv.contains(",1.18614E+11,\"x,1\",0.5\r\n"));
    EXPECT_TRUE(json.contains("{\"t\":\"tab\\tback\\\\slash\\u0001\",\"n\":-987654321.123,\"i\":123,"));
}

// JSON has no notation for infinity, so the export must throw rather than write an invalid file.
// The finite row before it shows that the column itself is acceptable.
TEST(ExportTypedCells, JsonFailsOnANumberItCannotHold)
{
    ExportRunFixture t;
    t.addColumn("n", "n", ColumnType::number);
    t.addRow({FormulaValue::real(1.5)});
    t.addRow({FormulaValue::real(std::numeric_limits<double>::infinity())});
    EXPECT_THROW(t.write(exportOf("json", "x", {"n"})), ExportError);
}

// The writer that fills a caller's buffer must agree character for character with
// generalNumberText, over chosen edge values and 400,000 generated ones.
TEST(ExportTypedCells, WrittenGeneralNumbersEqualGeneralNumberText)
{
    // Neighbours of powers of ten, where rounding adds a digit, along with values around 1e9, both
    // zeros, the smallest and largest doubles and the non-finite ones.
    std::vector<double> values = {
        1.0,
        -1.0,
        1e9,
        -1e9,
        999999999.99,
        999999999.9999999,
        99999.999999,
        1.5,
        10.0,
        100.0,
        1000.0,
        123456789.0,
        1234567890.0,
        12345678.9012,
        0.9999999999,
        1.0000000000001,
        2.675,
        1.23456789012345,
        std::nextafter(1.0, 0.0),
        std::nextafter(1e9, 0.0),
        0.0,
        -0.0,
        1e-5,
        5e-324,
        1e21,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::max(),
    };
    // A fixed seed makes the engine repeat its sequence, so a failing value turns up again on the
    // next run.
    std::mt19937_64 random(44);
    std::uniform_real_distribution<double> exponent(-12.0, 14.0);
    for (int i = 0; i < 200000; ++i) {
        double v = std::pow(10.0, exponent(random));
        if (i % 3 == 0)
            v = std::round(v * 100) / 100; // two decimals, as prices
        if (i % 4 == 0)
            v = v * 7 + 61; // sums of products, with long binary tails
        values.push_back(i % 2 ? -v : v);
    }
    // Amounts of two decimals, and numbers a little off them, on both sides of where the tenth
    // significant digit stops telling them apart.
    std::uniform_int_distribution<long long> cents(100, 99'999'999'999);
    std::uniform_int_distribution<int> place(2, 16);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        // The division by 1 or 1000 is done in integers, so the amount keeps two decimals. A draw
        // of 123456789 gives 1234567.89 for odd i and 1234.56 for even i.
        const double amount = double(cents(random) / (i % 2 ? 1 : 1000)) / 100;
        // A third of the values stay exact. The others move by a relative offset: for an amount of
        // 100 and place 9 it is at most 0.0000001.
        const double v = i % 3 == 0 ? amount : amount + unit(random) * std::pow(10.0, -place(random)) * amount;
        values.push_back(i % 5 == 0 ? -v : v);
    }
    for (const double v : values) {
        char room[kGeneralNumberRoom];
        // The writer returns the length, so the text is taken by count and needs no terminating
        // zero.
        const std::string fast(room, writeGeneralNumber(room, v));
        const std::string &reference = generalNumberText(v);
        // ASSERT stops at the first mismatch, and hexfloat prints the exact double, which a
        // rounded decimal would not identify.
        ASSERT_EQ(fast, reference) << std::hexfloat << v;
    }
}

namespace {

// printf's "%.15G" rounds the binary value itself; the writer rounds its shortest digits, as the
// format codes do. The two differ only where those digits are 16 and end in a 5.
bool shortestEndsOnATie(double v)
{
    // The shortest scientific form of a double takes at most 24 characters, so 32 are enough.
    char text[32];
    // Without a precision, to_chars gives the fewest digits that read back as the same double.
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    int digits = 0;
    char last = 0;
    // Stopping at the e keeps the exponent's digits out of the count.
    for (const char *p = text; p < r.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') {
            ++digits;
            last = *p;
        }
    // 1.000000000000005 has 16 digits and ends in 5, halfway between two 15-digit results.
    // Seventeen digits cannot tie, because the last two would have to be 50 and the shortest form
    // does not end in a zero.
    return digits == 16 && last == '5';
}

std::string printfFifteenDigits(double v)
{
    char text[64];
    // Negative zero compares equal to 0 and is replaced by positive zero, since printf would
    // otherwise write -0 where the writer gives 0.
    std::snprintf(text, sizeof text, "%.15G", v == 0 ? 0.0 : v);
    return text;
}

} // namespace

// Checks fifteen-digit output first against fixed texts, then against printf for random values.
TEST(ExportTypedCells, FullNumbersKeepFifteenDigits)
{
    struct Case {
        double value;
        const char *text;
    };
    // Fixed notation holds for decimal exponents from -4 to 14: 1e14 is written out while 1e15 is
    // 1E+15, and 0.000123 stays while 0.0000123 becomes 1.23E-05. The choice follows rounding, so
    // 999999999999999.9 reads 1E+15.
    const Case cases[] = {
        {118613625549.71, "118613625549.71"},
        {243856505.46, "243856505.46"},
        {123456789012.0, "123456789012"},
        {-123456789012.0, "-123456789012"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E+15"},
        {9007199254740993.0, "9.00719925474099E+15"},
        {999999999999999.9, "1E+15"},
        {1e15, "1E+15"},
        {1e14, "100000000000000"},
        {1e20, "1E+20"},
        {-1e-20, "-1E-20"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
        {5e-324, "5E-324"},
        {0.000123, "0.000123"},
        {-0.00012345678901234567, "-0.000123456789012346"},
        {0.0000123, "1.23E-05"},
        {0.1 + 0.2, "0.3"},
        {0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1, "1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {20.0 / 3, "6.66666666666667"},
        {99.99999999999999, "100"},
        {std::nextafter(100.0, 0.0), "100"},
        {2.675, "2.675"},
        {1.005, "1.005"},
        {-1234.5, "-1234.5"},
        {1234.5678 * 3, "3703.7034"},
        {5.0, "5"},
        {0.5, "0.5"},
        {0.0, "0"},
        {-0.0, "0"},
    };
    for (const Case &c : cases) {
        char room[kGeneralNumberRoom];
        EXPECT_EQ(std::string(room, writeFullNumber(room, c.value)), c.text) << std::hexfloat << c.value;
        EXPECT_EQ(fullNumberText(c.value), QString::fromLatin1(c.text));
    }
    // Non-finite values have no digits to keep, so both writers must give the same text for them.
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        char room[kGeneralNumberRoom];
        EXPECT_EQ(std::string(room, writeFullNumber(room, v)), generalNumberText(v));
    }

    // Against printf over the ranges tables hold: amounts of two decimals, sums of them with long
    // binary tails, and numbers of every size.
    std::mt19937_64 random(45);
    std::uniform_real_distribution<double> exponent(-22.0, 22.0);
    std::uniform_int_distribution<long long> cents(1, 999'999'999'999'999);
    std::uniform_int_distribution<int> place(2, 17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<std::uint64_t> bits;
    int checked = 0;
    for (int i = 0; i < 600000; ++i) {
        double v;
        // Four kinds in turn: any magnitude from 1e-22 to 1e22, exact two-decimal amounts, amounts
        // slightly off, and random bit patterns.
        switch (i % 4) {
        case 0: v = std::pow(10.0, exponent(random)); break;
        case 1: v = double(cents(random) / (i % 8 == 1 ? 1 : 1000)) / 100; break;
        case 2: {
            const double amount = double(cents(random) / 100) / 100;
            v = amount + unit(random) * std::pow(10.0, -place(random)) * amount;
            break;
        }
        default: {
            const std::uint64_t b = bits(random);
            // Copying the bytes reinterprets the pattern as a double without breaking aliasing
            // rules. A pattern with all exponent bits set is infinite or NaN, and the continue
            // then moves on to the next round of the loop.
            std::memcpy(&v, &b, sizeof v);
            if (!std::isfinite(v))
                continue;
        }
        }
        if (i % 3 == 0)
            v = -v;
        // On a tie the two roundings may differ legitimately, so printf is no reference there.
        if (shortestEndsOnATie(v))
            continue;
        char room[kGeneralNumberRoom];
        ASSERT_EQ(std::string(room, writeFullNumber(room, v)), printfFifteenDigits(v)) << std::hexfloat << v;
        ++checked;
    }
    // Guards against the skips emptying the test: at most 49,999 of the 600,000 rounds may go
    // unchecked.
    EXPECT_GT(checked, 550000);
}
