/*
 * Checks how load settings turn CSV bytes or a workbook sheet into headers and data rows. Each
 * test fills a source from memory, applies a LoadConfig and then reads headers and cells back, so
 * applyLoadConfig has to follow loadBytes or setWorkbook. The configs are written by position:
 * rows to skip, columns to skip, whether a header row follows, the sheet name, and a last number.
 * Failures travel as ImportError, which applyError turns into a string to compare.
 */
#include "support/import_test_support.h"
#include "tables/csv/csv_source.h"
#include "tables/import/import_error.h"
#include "tables/xlsx/xlsx_source.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Texts = std::vector<std::vector<QString>>;

Texts csvRows(const CsvSource &s)
{
    Texts out;
    for (qsizetype r = 0; r < s.rowCount(); ++r) {
        std::vector<QString> row;
        for (qsizetype c = 0; c < s.rowLength(r); ++c)
            row.push_back(s.value(r, c) ? s.value(r, c)->toString() : QStringLiteral("<none>"));
        out.push_back(row);
    }
    return out;
}

// Success comes back as "(applied)", so one string comparison covers both outcomes. An exception
// other than ImportError passes through and fails the test.
QString applyError(InputSource &s, const LoadConfig &config)
{
    try {
        s.applyLoadConfig(config);
    } catch (const ImportError &e) {
        return e.message();
    }
    return QStringLiteral("(applied)");
}

TEST(LoadSettings, CsvSkipsRowsAndColumnsAndNamesTheColumns)
{
    struct Case {
        const char *name;
        QByteArray csv;
        LoadConfig config;
        QStringList headers;
        Texts rows;
    };
    // In "skipped rows and columns" the line x,y,z goes first, then the first column of the rest:
    // a,b,c gives the headers b,c and 1,2,3 gives the row 2,3. Without a header row both lines
    // stay data, and 4,5 keeps its two cells under three "unknown" names.
    const std::vector<Case> cases = {
        {"header row", "h1,h2\n1,2\n", {}, {"h1", "h2"}, {{"1", "2"}}},
        {"skipped rows and columns",
         "x,y,z\na,b,c\n1,2,3\n",
         {1, 1, true, std::nullopt, 100},
         {"b", "c"},
         {{"2", "3"}}},
        {"no header",
         "1,2,3\n4,5\n",
         {0, 0, false, std::nullopt, 100},
         {"unknown", "unknown", "unknown"},
         {{"1", "2", "3"}, {"4", "5"}}},
        {"empty unquoted header is null", "a,,\"\"\n1,2,3\n", {}, {"a", "null", ""}, {{"1", "2", "3"}}},
        {"a row shorter than the skipped columns is empty", "a,b,c\n1\n", {0, 2, true, std::nullopt, 100}, {"c"}, {{}}},
        {"header only", "a,b\n", {}, {"a", "b"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CsvSource s(nullptr);
        s.loadBytes(c.csv);
        s.applyLoadConfig(c.config);
        EXPECT_EQ(s.headers(), c.headers);
        EXPECT_EQ(csvRows(s), c.rows);
    }

    // A second application starts again from the file as loaded.
    CsvSource s(nullptr);
    s.loadBytes("x,y\na,b\n1,2\n");
    s.applyLoadConfig({1, 0, true, std::nullopt, 100});
    // Had the first call consumed its skipped row, this one would find a,b as the header and a
    // single data row.
    s.applyLoadConfig({});
    EXPECT_EQ(s.headers(), (QStringList{"x", "y"}));
    EXPECT_EQ(s.rowCount(), 2);
}

TEST(LoadSettings, CsvFailures)
{
    QByteArray hundred, hundredOne;
    // Builds the values 0 to 99 for one row and 0 to 100 for the other, one on each side of the
    // cap.
    for (int i = 0; i < 101; ++i) {
        if (i < 100)
            hundred += (i ? "," : "") + QByteArray::number(i);
        hundredOne += (i ? "," : "") + QByteArray::number(i);
    }
    CsvSource ok(nullptr);
    ok.loadBytes(hundred + "\n");
    EXPECT_EQ(applyError(ok, {}), QStringLiteral("(applied)"));

    CsvSource wide(nullptr);
    wide.loadBytes(hundredOne + "\n");
    EXPECT_EQ(applyError(wide, {}), QStringLiteral("too many columns"));

    // A header far past the cap is named only up to one past it, after the skipped columns, in a
    // row with quotes as in one without.
    for (const QByteArray &quote : {QByteArray(), QByteArrayLiteral("\"")}) {
        // Only the skipped field carries quotes, which is enough to make the whole row one with
        // quotes.
        QByteArray huge = quote + "skipped" + quote;
        for (int i = 0; i < 100000; ++i)
            huge += ",c" + QByteArray::number(i);
        CsvSource s(nullptr);
        s.loadBytes(huge + "\n1,2\n");
        EXPECT_EQ(applyError(s, {0, 1, true, std::nullopt, 100}), QStringLiteral("too many columns"));
        // The headers stay readable after the failed application: c0 to c100 are 101 names.
        ASSERT_EQ(s.headers().size(), CsvSource::kMaxColumns + 1);
        EXPECT_EQ(s.headers().front(), QStringLiteral("c0"));
        EXPECT_EQ(s.headers().back(), QStringLiteral("c100"));
        // Read with a cap of its width, the same header applies whole.
        s.setColumnCap(200000);
        // The cap must be raised before this call. The loaded bytes serve again although the
        // previous application threw.
        s.applyLoadConfig({0, 1, true, std::nullopt, 100});
        EXPECT_EQ(s.headers().size(), 100000);
        EXPECT_EQ(s.headers().back(), QStringLiteral("c99999"));
    }

    CsvSource empty(nullptr);
    empty.loadBytes("");
    EXPECT_TRUE(applyError(empty, {}).contains(QLatin1String("no rows")));

    CsvSource shortFile(nullptr);
    shortFile.loadBytes("a\nb\n");
    EXPECT_TRUE(
        applyError(shortFile, {2, 0, true, std::nullopt, 100}).contains(QLatin1String("after skipping 2 rows")));
}

// Pads the rows of each sheet with default cells to the widest one, so the sheet is rectangular.
// The sheets are taken by value and their rows moved out, which leaves the caller's own vectors
// intact.
std::shared_ptr<Workbook> workbookOf(std::vector<std::pair<QString, std::vector<std::vector<Cell>>>> sheets)
{
    auto wb = std::make_shared<Workbook>();
    for (auto &[name, rows] : sheets) {
        Sheet s;
        s.name = name;
        size_t width = 0;
        for (auto &r : rows)
            width = std::max(width, r.size());
        for (auto &r : rows)
            r.resize(width);
        s.rows = std::move(rows);
        wb->sheets.push_back(std::move(s));
    }
    return wb;
}

Cell t(const char *s)
{
    return Cell::makeText(QString::fromUtf8(s));
}
Cell n(double v)
{
    return Cell::makeNumber(v);
}

TEST(LoadSettings, XlsxChoosesTheSheetAndDropsEmptyUnnamedColumns)
{
    // The first row has three cells and is padded to four. The second becomes the header once one
    // row is skipped.
    std::vector<std::vector<Cell>> rows = {{t("skip"), t(""), t("")}, {t("a"), Cell(), t(""), t("d")}};
    for (int i = 0; i < 50; ++i)
        rows.push_back({n(i), Cell(), t(""), Cell()});
    rows.push_back({n(50), n(51), Cell(), Cell()}); // past the sample: does not keep column 1
    auto wb = workbookOf({{QStringLiteral("Data"), rows}, {QStringLiteral("Other"), {{n(1), t("x")}, {n(2), n(3)}}}});
    const Sheet &data = wb->sheets[0];
    EXPECT_EQ(data.width(), 4);

    XlsxSource s(nullptr);
    s.setWorkbook(wb);
    s.applyLoadConfig({1, 0, true, QStringLiteral("Data"), 100});
    // Columns 1 and 2 have no name and nothing in the sample; column 3 is named.
    EXPECT_EQ(s.headers(), (QStringList{"a", "d"}));
    EXPECT_EQ(s.rowCount(), 51);
    ASSERT_NE(s.cell(50, 0), nullptr);
    EXPECT_EQ(s.cell(50, 0)->number, 50);
    EXPECT_EQ(s.cell(0, 1), nullptr) << "absent cells are none";

    // A value among the first 50 keeps the unnamed column; without a header row nothing is dropped.
    rows[10][1] = n(7);
    s.setWorkbook(workbookOf({{QStringLiteral("Data"), rows}}));
    s.applyLoadConfig({1, 0, true, QStringLiteral("Data"), 100});
    EXPECT_EQ(s.headers(), (QStringList{"a", "", "d"}));
    // One of the 53 rows and one of the four columns are skipped, which leaves 52 rows and three
    // columns.
    s.applyLoadConfig({1, 1, false, QStringLiteral("Data"), 100});
    EXPECT_EQ(s.headers(), (QStringList{"unknown", "unknown", "unknown"}));
    EXPECT_EQ(s.rowCount(), 52);

    // Header cells read as texts, numbers in the General format.
    XlsxSource other(nullptr);
    other.setWorkbook(wb);
    other.applyLoadConfig({0, 0, true, QStringLiteral("Other"), 100});
    EXPECT_EQ(other.headers(), (QStringList{"1", "x"}));

    // Sheet names are matched with case.
    EXPECT_TRUE(applyError(other, {0, 0, true, QStringLiteral("other"), 100})
                    .contains(QLatin1String("no sheet named \"other\"")));
    EXPECT_TRUE(applyError(other, {0, 0, true, std::nullopt, 100}).contains(QLatin1String("No sheet")));
    // An empty name is looked up like any other, whereas no name at all gives the different
    // message above.
    EXPECT_TRUE(applyError(other, {0, 0, true, QString(), 100}).contains(QLatin1String("no sheet named \"\"")));
    EXPECT_TRUE(
        applyError(other, {2, 0, true, QStringLiteral("Other"), 100}).contains(QLatin1String("after skipping 2 rows")));
}

} // namespace
} // namespace qv
