/*
 * Tests how CSV fields become typed table rows, from a single value up to files of 100000 rows and
 * more. The tests build CSV text, load it into a source, map file columns to table columns in a
 * record, convert, and compare cells, extra fields and failure messages. Large inputs are held
 * against a plainer reference, such as each field converted on its own or a whole table filtered
 * afterwards. The record is input and output at once, since a conversion writes the names of
 * unmapped columns into it. Taking the rows empties the source, while `toTableRows` can be
 * repeated.
 */
#include "support/await_task.h"
#include "support/fixture_files.h"
#include "support/import_test_support.h"
#include "tables/csv/csv_row_conversion.h"
#include "tables/file_byte_stream.h"
#include "tables/csv/csv_source.h"
#include "tables/import/import_error.h"
#include "tables/import/row_conversion_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <bit>
#include <cmath>
#include <map>
#include <random>

namespace qv {
namespace {

using namespace test;

// Renders the cells through `show`, so that a whole table compares as nested lists. Numbers come
// out like 7.0 and texts in single quotes, which keeps the two apart. Extra cells are not
// included.
std::vector<std::vector<QString>> shown(const RunTable &rows)
{
    std::vector<std::vector<QString>> out;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        std::vector<QString> row;
        for (const FormulaValue &v : rows.row(r).cells())
            row.push_back(show(v));
        out.push_back(row);
    }
    return out;
}

// Returns the failure message of a conversion, or "(converted)" when none came, so that a missing
// failure shows up as a plain mismatch. Only ImportError is caught. `record` is the caller's own,
// so what the conversion wrote to it before failing can still be checked.
QString conversionError(InputSource &s, const PipelineInput &input, RuntimeRecord &record)
{
    try {
        s.toTableRows(input, record);
    } catch (const ImportError &e) {
        return e.message();
    }
    return QStringLiteral("(converted)");
}

TEST(CsvRowConversion, CsvValuesByColumnType)
{
    struct Case {
        std::optional<QString> value;
        ColumnDefinition column;
        QString expected; // shown value, or the failure message
    };
    // A missing field and an empty one part ways for numbers: none gives an empty value, while ""
    // is a text that fails to read. White space around a number is dropped, and around a text it
    // is kept.
    const std::vector<Case> cases = {
        {QStringLiteral("12.5"), col("n", ColumnType::number), "12.5"},
        {QStringLiteral(" 7 "), col("n", ColumnType::number), "7.0"},
        {QStringLiteral("abc"), col("n", ColumnType::number), "#ERROR: Invald number abc(String)"},
        {QStringLiteral(""), col("n", ColumnType::number), "#ERROR: Invald number (String)"},
        {std::nullopt, col("n", ColumnType::number), "''"},
        {std::nullopt, col("d", ColumnType::date), "''"},
        {QStringLiteral(" x "), col("t", ColumnType::text), "' x '"},
        {QStringLiteral("31/12/2023"), col("d", ColumnType::date, "{::dd}/{::MM}/{::yyyy}"),
         plainText(FormulaValue::dateTime(localMicros(2023, 12, 31)))},
        {QStringLiteral("2024-02-29T10:20:30"), col("d", ColumnType::date),
         plainText(FormulaValue::dateTime(localMicros(2024, 2, 29, 10, 20, 30)))},
        {QStringLiteral("soon"), col("d", ColumnType::date), "#ERROR: Invalid date soon(String)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<none>")).toStdString());
        const FormulaResult r =
            csvValueToColumnValue(c.value ? std::optional<QStringView>(*c.value) : std::nullopt, c.column);
        EXPECT_EQ(r.ok() ? show(*r) : r.failure().message, c.expected);
    }
}

TEST(CsvRowConversion, InvalidDataActionsLimitAndDisabledMappings)
{
    CsvSource s = csv("a,b\n1,x\nabc,y\n3\n");
    PipelineInput input;
    input.columns = {col("n", ColumnType::number), col("t", ColumnType::text), col("off", ColumnType::text)};
    const std::vector<std::pair<std::optional<InvalidOp>, std::vector<std::vector<QString>>>> cases = {
        {InvalidOp::setZero, {{"1.0", "'x'", "''"}, {"0.0", "'y'", "''"}, {"3.0", "''", "''"}}},
        {InvalidOp::setEmpty, {{"1.0", "'x'", "''"}, {"''", "'y'", "''"}, {"3.0", "''", "''"}}},
        {InvalidOp::skip, {{"1.0", "'x'", "''"}, {"3.0", "''", "''"}}},
    };
    for (const auto &[op, rows] : cases) {
        SCOPED_TRACE(op ? enumNameStd(*op) : "none");
        RuntimeRecord r;
        r.mapColumnConfig.set(QStringLiteral("n"), {true, 0, op});
        r.mapColumnConfig.set(QStringLiteral("t"), {true, 1, std::nullopt}); // the short last row reads as empty
        // The index 0 names a real field, so the empty third cell comes from the mapping being
        // switched off, not from a lack of data.
        r.mapColumnConfig.set(QStringLiteral("off"), {false, 0, std::nullopt});
        EXPECT_EQ(shown(s.toTableRows(input, r)), rows);
    }
    // No action at all ends the conversion just as `stop` does.
    for (const std::optional<InvalidOp> op : {std::optional<InvalidOp>(), std::optional(InvalidOp::stop)}) {
        RuntimeRecord r;
        r.mapColumnConfig.set(QStringLiteral("n"), {true, 0, op});
        EXPECT_EQ(conversionError(s, input, r), QStringLiteral("#ERROR: Invald number abc(String)"));
    }

    // The limit bounds the file rows looked at, skipped rows included.
    QByteArray many = "v\n";
    for (int i = 1; i <= 12; ++i)
        many += (i == 3 || i == 7) ? "bad\n" : QByteArray::number(i) + "\n";
    CsvSource m = csv(many);
    PipelineInput one;
    one.columns = {col("n", ColumnType::number)};
    RuntimeRecord r;
    r.mapColumnConfig.set(QStringLiteral("n"), {true, 0, InvalidOp::skip});
    r.limit = 10;
    // The first ten rows are looked at, and the bad rows 3 and 7 fall out: 10 - 2 = 8. Ignoring
    // the limit, or counting just the kept rows towards it, would give 10.
    EXPECT_EQ(m.toTableRows(one, r).rowCount(), 8u);
}

TEST(CsvRowConversion, CarriesUnmappedCsvColumns)
{
    CsvSource s = csv("h0,h1,h2,h3,h4\na,b,c,d,e\nf,g,h,i,j,k\nl,m\n");
    PipelineInput input;
    input.columns = {col("x", ColumnType::text), col("y", ColumnType::text)};
    input.keepUnmapped = true;
    RuntimeRecord r;
    r.mapColumnConfig.set(QStringLiteral("x"), {true, 0, std::nullopt});
    r.mapColumnConfig.set(QStringLiteral("y"), {true, 2, std::nullopt});
    for (int pass = 0; pass < 2; ++pass) { // a second conversion starts the names afresh
        const auto rows = s.toTableRows(input, r);
        EXPECT_EQ(r.unmappedHeaders, (QStringList{"h1", "h3", "h4"}));
        ASSERT_EQ(rows.rowCount(), 3u);
        std::vector<std::vector<std::optional<QString>>> extras;
        for (std::size_t row = 0; row < rows.rowCount(); ++row) {
            std::vector<std::optional<QString>> e;
            for (const ExtraCell &c : rows.extraCells(row)) {
                EXPECT_EQ(c.cellKind, 2);
                e.push_back(c.plainValue);
            }
            extras.push_back(e);
        }
        const std::optional<QString> none;
        // Extras follow file order. The second row has six fields under five headers, and its
        // surplus "k" comes last. The third row ends after "m", so the places of h3 and h4 are
        // filled with no value rather than an empty text.
        EXPECT_EQ(extras,
                  (std::vector<std::vector<std::optional<QString>>>{
                      {"b", "d", "e"}, {"g", "i", "j", "k"}, {"m", none, none}}));
    }

    // Here the surplus is in the first row, where it fails the conversion: "a,b" has two fields
    // and the header names one. In the table above, the longer row came second and was accepted.
    CsvSource wide = csv("h0\na,b\n");
    PipelineInput one;
    one.columns = {col("x", ColumnType::text)};
    one.keepUnmapped = true;
    RuntimeRecord rec;
    rec.mapColumnConfig.set(QStringLiteral("x"), {true, 0, std::nullopt});
    EXPECT_TRUE(conversionError(wide, one, rec).contains(QLatin1String("names only 1 columns")));
}

// Only the file's leading byte-order mark is dropped: a U+FEFF at the start of a field, quoted or
// not, in the header or under it, is the field's own text (a number reads it as white space).
TEST(CsvRowConversion, AFieldKeepsItsLeadingByteOrderMark)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const QString mark(QChar(0xFEFF));
    // The file's first three bytes are the mark that goes away, so the first header reads "t"; the
    // marks before "u", before "a" and inside the quotes stay.
    CsvSource s = csv(bom + "t," + bom + "u,n,x\n" + bom + "a,\"" + bom + "b\"," + bom + "5," + bom + "\n" + bom
                      + "\xC3\xA9,\"" + bom + bom + "\",6,\"" + bom + "\xC3\xA9\"\n");
    EXPECT_EQ(s.headers(), (QStringList{"t", mark + "u", "n", "x"}));
    EXPECT_EQ(s.displayCell(0, 0), mark + "a");
    EXPECT_EQ(s.displayCell(1, 1), mark + mark);
    PipelineInput input;
    input.columns = {col("t", ColumnType::text), col("u", ColumnType::text), col("n", ColumnType::number)};
    input.keepUnmapped = true;
    RuntimeRecord record;
    // Maps the first three columns in order and leaves "x" over, so its marks are checked as extra
    // cells. With setEmpty, a number that could not be read past its mark would show as '' instead
    // of 5.0.
    for (int c = 0; c < 3; ++c)
        record.mapColumnConfig.set(input.columns[c].id, {true, c, InvalidOp::setEmpty});
    const RunTable rows = s.toTableRows(input, record);
    EXPECT_EQ(shown(rows),
              (std::vector<std::vector<QString>>{{"'" + mark + "a'", "'" + mark + "b'", "5.0"},
                                                 {"'" + mark + "\u00E9'", "'" + mark + mark + "'", "6.0"}}));
    EXPECT_EQ(rows.extraCell(0, 0).plainValue, mark);
    EXPECT_EQ(rows.extraCell(1, 0).plainValue, mark + "\u00E9");
}

// The same over a file large enough to be read by stretches and split into rows on several threads,
// its rows converted in ranges side by side: a mark on any row, quoted or not, stays its field's.
TEST(CsvRowConversion, ALargeFileKeepsTheMarksOfItsFields)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const QString mark(QChar(0xFEFF));
    const QByteArray padding(640, 'p'); // one text throughout: the file is large, its pool small
    const int rows = 110000;
    for (const bool quotes : {false, true}) {
        QByteArray text = bom + "id,t,pad\n";
        text.reserve(rows * (padding.size() + 24));
        for (int r = 0; r < rows; ++r) {
            QByteArray t = r % 3 == 0 ? bom + "k" + QByteArray::number(r % 7)
                : r % 3 == 1          ? "\xC3\xA9" + bom
                                      : bom + "\xC3\xA9";
            // Odd rows get quotes. Since the kinds of text repeat every three rows, each occurs
            // both quoted and bare: rows 1 and 4 hold the same text, the first in quotes and the
            // second without.
            if (quotes && r % 2)
                t = '"' + t + '"';
            text += QByteArray::number(r) + ',' + t + ',' + padding + '\n';
        }
        // Guards the premise of the test: 110000 rows of about 654 bytes make some 72 million
        // bytes, above the 64 MiB (67108864) asked for. With fewer rows or shorter padding the
        // test would stop here.
        ASSERT_GT(text.size(), qsizetype(64) << 20);
        // Declared before the source, so it is destroyed after it, and the folder is not removed
        // while the source is alive.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("marks.csv"));
        writeTestFile(path, text);
        text = {};
        CsvSource s(std::make_unique<FileByteStream>(path));
        awaitTask(s.load());
        s.applyLoadConfig({});
        EXPECT_EQ(s.headers(), (QStringList{"id", "t", "pad"}));
        PipelineInput input;
        input.columns = {col("id", ColumnType::number), col("t", ColumnType::text)};
        RuntimeRecord record;
        record.mapColumnConfig.set(QStringLiteral("id"), {true, 0, std::nullopt});
        record.mapColumnConfig.set(QStringLiteral("t"), {true, 1, std::nullopt});
        const RunTable table = s.takeTableRows(input, record);
        ASSERT_EQ(table.rowCount(), std::size_t(rows));
        int wrong = 0;
        for (int r = 0; r < rows && wrong < 5; ++r) {
            const QString expected = r % 3 == 0 ? mark + "k" + QString::number(r % 7)
                : r % 3 == 1                    ? QStringLiteral("\u00E9") + mark
                                                : mark + "\u00E9";
            if (table.cell(std::size_t(r), 1).asText() != expected) {
                ++wrong;
                ADD_FAILURE() << "row " << r << (quotes ? " (quoted)" : "") << ": "
                              << table.cell(std::size_t(r), 1).asText().toStdString();
            }
        }
    }
}

// Field texts that exercise every way a value reads or fails: number and date shapes, white space,
// non-ASCII digits and letters, quotes and empty fields.
const char *const kNumberFields[] = {"12",
                                     "-3.5",
                                     " 7 ",
                                     "1e5",
                                     "-2.5E-3",
                                     "Infinity",
                                     "-Infinity",
                                     "NaN",
                                     ".5",
                                     "5.",
                                     "+0",
                                     "-0",
                                     "abc",
                                     "1,5",
                                     "0x10",
                                     "1e",
                                     "\xEF\xBC\x91",
                                     "\xD9\xA1\xD9\xA2",
                                     "12\xC2\xA0",
                                     "\t4\t",
                                     "123456789012345678901234567890",
                                     "1.7976931348623157e308",
                                     "4.9e-324",
                                     "",
                                     "e5"};
// Valid days stand next to near misses: 2024-02-29 exists, 2023-02-29 does not. One literal is
// written in two pieces because a hex escape takes in as many hex digits as follow, and would run
// on from \x92 into 024.
const char *const kDateFields[] = {"2024-02-29",
                                   "2023-02-29",
                                   "2024-13-01",
                                   "2024-1-5",
                                   "0001-01-01",
                                   "99999-01-01",
                                   "2024-02-30",
                                   "2024-12-31 tail",
                                   "\xEF\xBC\x92"
                                   "024-01-01",
                                   "2024-01",
                                   "",
                                   "x",
                                   "1969-12-31",
                                   "2038-01-19",
                                   "2024-03-31",
                                   "2024-10-27"};
const char *const kTextFields[] = {
    "alpha", "", " spaced ", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80", "say \"hi\"", "a,b", "line\nbreak", "null", "x"};

// Doubles the inner quotes before adding the outer ones, as the other order would double those
// too: say "hi" becomes "say ""hi""".
QByteArray quoted(const QByteArray &field)
{
    QByteArray q = field;
    q.replace("\"", "\"\"");
    return '"' + q + '"';
}

bool sameValue(const FormulaValue &a, const FormulaValue &b)
{
    if (a.kind() != b.kind())
        return false;
    // Comparing bits tells 0 from -0, which `==` takes as equal; two NaNs pass whatever their bits
    // are.
    if (a.isReal())
        return (std::isnan(a.asReal()) && std::isnan(b.asReal()))
            || std::bit_cast<std::uint64_t>(a.asReal()) == std::bit_cast<std::uint64_t>(b.asReal());
    // Qt's `==` holds a null string equal to an empty one, so nullness is compared as well;
    // otherwise an empty text in place of a null one would go unnoticed.
    if (a.isText())
        return a.asText() == b.asText() && a.asText().isNull() == b.asText().isNull();
    return valuesEqual(a, b);
}

// The table conversion (parallel ranges, fields read from UTF-8, shared texts) gives, cell for
// cell, what converting each decoded field on its own gives, across range boundaries.
TEST(CsvRowConversion, CsvTableMatchesFieldByFieldConversion)
{
    std::mt19937 random(7);
    auto pick = [&](const auto &list) { return QByteArray(list[random() % std::size(list)]); };
    QByteArray text = "n1,n2,d1,d2,t1,t2\n";
    const int rows = 70001;
    for (int r = 0; r < rows; ++r) {
        QByteArray line;
        for (int c = 0; c < 6; ++c) {
            QByteArray f = c < 2 ? pick(kNumberFields) : c < 4 ? pick(kDateFields) : pick(kTextFields);
            // About one number in three is a random quotient printed with 1 to 17 significant
            // digits, in exponent form where 'g' picks it: 99999 to one digit is "1e+05". 17
            // digits are enough to give a double back exactly.
            if (c < 2 && random() % 3 == 0)
                f = QByteArray::number(double(random() % 100000) / double(1 + random() % 1000), 'g',
                                       1 + int(random() % 17));
            // The draw decides whether a field is quoted where its text does not require it. An
            // empty field can thus be written as nothing at all or as "", and the two read
            // differently: no value, and an empty text.
            const unsigned style = random() % 8;
            if (c > 0)
                line += ',';
            // An unquoted empty field is none; a short row misses its last fields.
            if (style == 0 && f.isEmpty())
                continue;
            if (style == 1 && c == 5)
                break;
            line +=
                (style < 4 || f.contains(',') || f.contains('"') || f.contains('\n') || f.isEmpty()) ? quoted(f) : f;
        }
        text += line + '\n';
    }
    CsvSource s = csv(text);
    // Line breaks inside quotes do not end a row, so the count still equals the number of rows
    // built.
    ASSERT_EQ(s.rowCount(), rows);
    PipelineInput input;
    input.columns = {col("n1", ColumnType::number), col("n2", ColumnType::number),
                     col("d1", ColumnType::date),   col("d2", ColumnType::date, "{::yyyy}-{::MM}-{::dd}"),
                     col("t1", ColumnType::text),   col("t2", ColumnType::text)};
    RuntimeRecord record;
    // Both actions keep a row whose value fails, so row r of the table stays row r of the file and
    // the two can be compared by index.
    for (int c = 0; c < 6; ++c)
        record.mapColumnConfig.set(input.columns[c].id, {true, c, c < 2 ? InvalidOp::setEmpty : InvalidOp::setEmptyD});
    // Takes t1 off its file column. The cell is then empty, and file column 4, which no mapping
    // uses now, travels as the one extra cell of each row.
    record.mapColumnConfig.find(QStringLiteral("t1"))->fileIndex = -1;
    input.keepUnmapped = true;
    const RunTable converted = s.toTableRows(input, record);
    ASSERT_EQ(converted.rowCount(), size_t(rows));
    EXPECT_EQ(record.unmappedHeaders, QStringList{QStringLiteral("t1")});
    int mismatches = 0;
    for (int r = 0; r < rows && mismatches < 10; ++r) {
        for (int c = 0; c < 6; ++c) {
            const auto field = s.value(r, c);
            const std::optional<QString> decoded = field ? std::optional(field->toString()) : std::nullopt;
            // Stands for t1, which has no file column, and for a value that does not convert,
            // which setEmpty or setEmptyD turns into a null text.
            FormulaValue expected = FormulaValue::text(QString());
            if (c != 4) {
                const FormulaResult one = csvValueToColumnValue(
                    decoded ? std::optional<QStringView>(*decoded) : std::nullopt, input.columns[c]);
                if (one.ok())
                    expected = *one;
            }
            if (!sameValue(converted.cell(size_t(r), size_t(c)), expected)) {
                ++mismatches;
                ADD_FAILURE() << "row " << r << " column " << c << ": "
                              << decoded.value_or(QStringLiteral("<none>")).toStdString() << " gives "
                              << show(converted.cell(size_t(r), size_t(c))).toStdString() << ", not "
                              << show(expected).toStdString();
            }
        }
        ASSERT_EQ(converted.extraCells(size_t(r)).size(), 1u);
        const auto field = s.value(r, 4);
        EXPECT_EQ(converted.extraCells(size_t(r))[0].plainValue,
                  field ? std::optional(field->toString()) : std::nullopt);
    }
}

// Over many rows (converted in ranges), skipped rows keep the order of the rest, the first stopping
// value in row order gives the failure, and the first kept row names the unmapped columns.
TEST(CsvRowConversion, CsvOutcomeFollowsRowOrderAcrossRanges)
{
    const int rows = 100000;
    // Builds lines such as "5,5,e". A row listed in `bad` is replaced by the given line as a
    // whole, so that it can have fewer or more fields than the three in the header.
    auto table = [&](const std::map<int, QByteArray> &bad) {
        QByteArray text = "id,v,extra\n";
        for (int r = 0; r < rows; ++r) {
            const auto b = bad.find(r);
            text += b != bad.end() ? b->second + "\n" : QByteArray::number(r) + ',' + QByteArray::number(r) + ",e\n";
        }
        return text;
    };
    PipelineInput input;
    input.columns = {col("id", ColumnType::number), col("v", ColumnType::number)};
    input.keepUnmapped = true;
    auto record = [](std::optional<InvalidOp> op) {
        RuntimeRecord r;
        r.mapColumnConfig.set(QStringLiteral("id"), {true, 0, std::nullopt});
        r.mapColumnConfig.set(QStringLiteral("v"), {true, 1, op});
        return r;
    };

    std::map<int, QByteArray> bad;
    for (int r = 0; r < 40000; ++r)
        bad[r] = QByteArray::number(r) + ",skip" + QByteArray::number(r);
    bad[70001] = "70001,late";
    bad[99999] = "99999,last";
    CsvSource s = csv(table(bad));
    RuntimeRecord skip = record(InvalidOp::skip);
    const RunTable kept = s.toTableRows(input, skip);
    ASSERT_EQ(kept.rowCount(), size_t(rows - 40002));
    std::vector<double> ids;
    for (std::size_t row = 0; row < kept.rowCount(); ++row)
        ids.push_back(kept.cell(row, 0).asReal());
    std::vector<double> expectedIds;
    for (int r = 40000; r < rows; ++r)
        if (r != 70001 && r != 99999)
            expectedIds.push_back(r);
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(skip.unmappedHeaders, QStringList{QStringLiteral("extra")});

    RuntimeRecord stop = record(InvalidOp::stop);
    // Row 0 gives the failure, whichever of the 40002 bad rows a thread meets first.
    EXPECT_EQ(conversionError(s, input, stop), QStringLiteral("#ERROR: Invald number skip0(String)"));
    // Leaves the bad rows 70001 and 99999; the next line adds 99998, which has both a bad value
    // and a surplus field. Row 70001 comes before both, so its "late" is the failure to report.
    bad.erase(bad.begin(), bad.find(70001));
    bad[99998] = "99998,x,e,tail";
    CsvSource late = csv(table(bad));
    EXPECT_EQ(conversionError(late, input, stop), QStringLiteral("#ERROR: Invald number late(String)"));
    EXPECT_EQ(stop.unmappedHeaders, QStringList{QStringLiteral("extra")}) << "named before the failure, as in one pass";

    // A first kept row longer than the header fails as a whole, before any later stopping value.
    std::map<int, QByteArray> longFirst;
    // These rows are skipped, which makes row 50000 the first kept one; its four fields are more
    // than the three names in the header.
    for (int r = 0; r < 50000; ++r)
        longFirst[r] = QByteArray::number(r) + ",bad";
    longFirst[50000] = "50000,1,e,surplus";
    longFirst[60000] = "60000,bad";
    CsvSource wide = csv(table(longFirst));
    RuntimeRecord skipThenLong = record(InvalidOp::skip);
    EXPECT_TRUE(conversionError(wide, input, skipThenLong).contains(QLatin1String("names only 3 columns")));
}

// Taking the rows, the last use of a source, gives back the file's text range by range as it
// converts: the table is the one toTableRows gives (texts that recur across ranges keep one id), and
// the source holds no rows afterwards, also after a failure.
TEST(CsvRowConversion, TakingTheRowsGivesTheSameTableAndEmptiesTheSource)
{
    const int rows = 100000;
    QByteArray text = "id,name,when\n";
    for (int r = 0; r < rows; ++r) {
        // The text depends on r modulo 5000, 3 and 7, so the same names come back throughout the
        // file, some with a suffix and some quoted.
        const QByteArray name = "name " + QByteArray::number(r % 5000) + (r % 3 ? "" : " with more text to fill pages");
        text += QByteArray::number(r) + ',' + (r % 7 ? name : quoted(name + ", quoted")) + ",2024-01-"
            + QByteArray::number(1 + r % 28).rightJustified(2, '0') + '\n';
    }
    // The one bad number sits in the last row: skipping it leaves exactly `rows` rows, and
    // stopping on it fails at the far end of the file.
    text += "bad,last,2024-01-01\n";
    PipelineInput input;
    input.columns = {col("id", ColumnType::number), col("name", ColumnType::text), col("when", ColumnType::date, "{::yyyy}-{::MM}-{::dd}")};
    auto record = [](std::optional<InvalidOp> op) {
        RuntimeRecord r;
        r.mapColumnConfig.set(QStringLiteral("id"), {true, 0, op});
        r.mapColumnConfig.set(QStringLiteral("name"), {true, 1, std::nullopt});
        r.mapColumnConfig.set(QStringLiteral("when"), {true, 2, std::nullopt});
        return r;
    };

    CsvSource s = csv(text);
    RuntimeRecord skip = record(InvalidOp::skip);
    const auto expected = shown(s.toTableRows(input, skip));
    ASSERT_EQ(expected.size(), std::size_t(rows));
    EXPECT_EQ(shown(s.toTableRows(input, skip)), expected) << "converting again reads the same rows";
    const RunTable taken = s.takeTableRows(input, skip);
    EXPECT_EQ(shown(taken), expected);
    // Rows 5000 and 50000 both hold "name 0": each is 0 modulo 5000, 2 modulo 3 (no suffix) and
    // not a multiple of 7 (no quotes). The skipped row is the last, so table and file indexes
    // agree.
    EXPECT_EQ(taken.column(1).textIdAt(50000), taken.column(1).textIdAt(5000)) << "one id across ranges";
    EXPECT_EQ(s.rowCount(), 0);

    CsvSource failing = csv(text);
    RuntimeRecord stop = record(InvalidOp::stop);
    try {
        // Called directly, as `conversionError` converts without taking the rows.
        failing.takeTableRows(input, stop);
        ADD_FAILURE() << "converted a bad number";
    } catch (const ImportError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("#ERROR: Invald number bad(String)"));
    }
    EXPECT_EQ(failing.rowCount(), 0);
}

// A conversion with a test of the rows gives, once the caller's test has kept its rows, the rows
// the test keeps of the whole table, cell for cell, unmapped ones included, whether it keeps few
// rows or most; a value that does not convert in a row the test drops still skips that row or stops
// the conversion, as without the test.
TEST(CsvRowConversion, ATestedConversionGivesTheRowsTheTestKeepsOfTheWholeTable)
{
    const int rows = 100000;
    const QByteArray cities[] = {"Oslo", "Z\xc3\xbcrich", "\xe6\x9d\xb1\xe4\xba\xac", "Lima", ""};
    QByteArray text = "id,city,name,when,extra\n";
    for (int r = 0; r < rows; ++r) {
        const QByteArray id = r % 997 == 5 ? "bad" + QByteArray::number(r) : QByteArray::number(r);
        const QByteArray name = "name " + QByteArray::number(r % 5000);
        // Bad dates: the first in a row the test drops, later ones also in rows it keeps.
        const QByteArray when = r == 77776 ? QByteArray("never")
            : r > 80000 && r % 991 < 20    ? QByteArray("later")
                                           : "2024-01-" + QByteArray::number(1 + r % 28).rightJustified(2, '0');
        QByteArray line = id + ',' + cities[r % 5] + ',' + (r % 7 ? name : quoted(name + ", quoted")) + ',' + when;
        if (r % 11 == 0)
            line += ",e" + QByteArray::number(r % 3);
        // Goes past the header only where the row already has its fifth field: row 143, a multiple
        // of 11 and 13, gets six fields under five names, while row 13 gets this text as its
        // "extra".
        if (r % 13 == 0)
            line += ",past the header";
        // Replaces the line built above. Row 0 depends on it: as a multiple of 11 and 13 it would
        // have six fields, and a first kept row longer than the header fails the conversion.
        if (r % 17 == 0)
            line = id + ',' + cities[r % 5]; // a short row
        text += line + '\n';
    }
    PipelineInput input;
    input.columns = {col("id", ColumnType::number), col("city", ColumnType::text), col("name", ColumnType::text),
                     col("when", ColumnType::date, "{::yyyy}-{::MM}-{::dd}")};
    input.keepUnmapped = true;
    auto record = [](InvalidOp op) {
        RuntimeRecord r;
        r.mapColumnConfig.set(QStringLiteral("id"), {true, 0, InvalidOp::skip});
        r.mapColumnConfig.set(QStringLiteral("city"), {true, 1, std::nullopt});
        r.mapColumnConfig.set(QStringLiteral("name"), {true, 2, std::nullopt});
        r.mapColumnConfig.set(QStringLiteral("when"), {true, 3, op});
        return r;
    };
    // Keeps the rows of a typed id that `share` takes, or of one city; reads nothing else.
    const auto testOf = [&cities](int share) {
        // `share` is copied because the returned function outlives the call that made it; `cities`
        // belongs to the test and can be held by reference.
        return [share, &cities](const RunTable &t) {
            RowMarks kept(t.rowCount());
            for (std::size_t r = 0; r < t.rowCount(); ++r) {
                // `hasTyped` goes first, so that the number is read only where the id converted.
                // With share 1 the test keeps about 21 rows in 100 (one by id, 20 by city), with
                // share 60 about 68.
                const bool idHolds = t.column(0).hasTyped(r) && std::int64_t(t.column(0).realAt(r)) % 100 < share;
                const FormulaValue city = t.cell(r, 1);
                if (idHolds || (city.isText() && city.asText() == QString::fromUtf8(cities[2])))
                    kept.mark(r);
            }
            return kept;
        };
    };
    // Adds a row's extra cells after its mapped ones, so that one comparison covers both. "(none)"
    // keeps a missing extra apart from an empty text.
    const auto shownWhole = [](const RunTable &t) {
        std::vector<std::vector<QString>> out = shown(t);
        for (std::size_t r = 0; r < t.rowCount(); ++r)
            for (const ExtraCell &c : t.extraCells(r))
                out[r].push_back(c.plainValue.value_or(QStringLiteral("(none)")));
        return out;
    };
    for (const int share : {1, 60}) {
        RuntimeRecord wholeRecord = record(InvalidOp::skipD);
        CsvSource whole = csv(text);
        RunTable expected = whole.toTableRows(input, wholeRecord);
        expected.keepRows(testOf(share)(expected));

        RuntimeRecord testedRecord = record(InvalidOp::skipD);
        CsvSource tested = csv(text);
        // Atomic because ranges converted side by side can call the test at the same moment.
        std::atomic<std::size_t> seen{0};
        const RowTest test{{0, 1}, [&](RunTable &t) {
                               seen += t.rowCount();
                               return testOf(share)(t);
                           }};
        RunTable got = tested.takeTestedRows(input, testedRecord, test);
        // The count covers rows whose id does not convert as well. With the larger share the
        // conversion may hand rows over untested, so just the upper bound holds, and the caller's
        // own test has to run on the result.
        if (share == 1)
            EXPECT_EQ(seen.load(), std::size_t(rows)) << "the test sees every row once";
        else
            EXPECT_LE(seen.load(), std::size_t(rows)) << "no row is tested twice";
        // What the caller's own test then keeps.
        got.keepRows(testOf(share)(got));
        ASSERT_EQ(got.rowCount(), expected.rowCount()) << share;
        EXPECT_EQ(shownWhole(got), shownWhole(expected)) << share;
        EXPECT_EQ(testedRecord.unmappedHeaders, wholeRecord.unmappedHeaders);
        EXPECT_EQ(testedRecord.unmappedHeaders, QStringList{QStringLiteral("extra")});
        EXPECT_EQ(tested.rowCount(), 0) << "the source is spent";

        // The bad date lies in a row the test drops.
        RuntimeRecord stop = record(InvalidOp::stopD);
        CsvSource failing = csv(text);
        // `conversionError` leaves the rows in the source, so the same one can serve the tested
        // conversion below.
        const QString expectedError = conversionError(failing, input, stop);
        EXPECT_TRUE(expectedError.contains(QLatin1String("never"))) << expectedError.toStdString();
        try {
            (void)mapCsvRows(failing, input, stop, false, &test);
            ADD_FAILURE() << "converted a bad date";
        } catch (const ImportError &e) {
            EXPECT_EQ(e.message(), expectedError);
        }
    }
}

// A source read from a file can be read again after taking its rows, for another conversion; one
// read from bytes in memory cannot, and its callers keep it whole.
TEST(CsvRowConversion, ASourceOfAFileIsReadAgainAfterTakingItsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    writeTestFile(path, "skip me\nn,t\n1,a\n2,b\n");
    PipelineInput input;
    input.columns = {col("n", ColumnType::number), col("t", ColumnType::text)};
    RuntimeRecord r;
    // Passes over "skip me", so that "n,t" is the header. `reload` is given the same settings, and
    // the headers are right again without another `applyLoadConfig`.
    r.loadConfig.skipRows = 1;
    r.mapColumnConfig.set(QStringLiteral("n"), {true, 0, std::nullopt});
    r.mapColumnConfig.set(QStringLiteral("t"), {true, 1, std::nullopt});

    CsvSource s(std::make_unique<FileByteStream>(path));
    awaitTask(s.load());
    s.applyLoadConfig(r.loadConfig);
    EXPECT_TRUE(s.canReload());
    const auto expected = shown(s.toTableRows(input, r));
    EXPECT_EQ(shown(s.takeTableRows(input, r)), expected);
    EXPECT_TRUE(s.spent());
    awaitTask(s.reload(r.loadConfig));
    EXPECT_FALSE(s.spent());
    EXPECT_EQ(s.headers(), (QStringList{"n", "t"}));
    EXPECT_EQ(shown(s.takeTableRows(input, r)), expected);

    // The source is spent at this point and its file gone, so reloading has nothing to read and
    // has to fail with an ImportError; the empty catch is the passing case.
    QFile::remove(path);
    try {
        awaitTask(s.reload(r.loadConfig));
        ADD_FAILURE() << "read a file that is gone";
    } catch (const ImportError &) {
    }
    EXPECT_FALSE(csv("n\n1\n").canReload());
}

} // namespace
} // namespace qv
