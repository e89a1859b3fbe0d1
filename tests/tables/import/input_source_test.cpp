/*
 * Checks the path from a file's name and bytes to a loaded table source. The extension selects the
 * kind, the kind creates a source around a byte stream, and loading fills it or fails with an
 * ImportError. Headers and rows are then read from the source, and an empty source makes up blank
 * rows on request. The UTF-8 check is also tested by itself on a text of about 40 MiB.
 */
#include "support/fixture_files.h"
#include "support/import_test_support.h"
#include "tables/csv/csv_source.h"
#include "tables/import/empty_source.h"
#include "tables/import/import_error.h"
#include "tables/import/input_source.h"
#include "tables/import/input_source_utf8.h"
#include "tables/import/json_source.h"
#include "tables/xlsx/xlsx_source.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Hands the bytes to a stream that the loader then owns and runs the task to its end. The result
// is null for an unknown kind; an import failure passes through as an exception.
std::unique_ptr<InputSource> load(const QString &kind, QByteArray bytes)
{
    return test::runTask(loadInputSource(kind, std::make_unique<BufferByteStream>(std::move(bytes))));
}

// Turns the outcome into text so that failures can sit in a table: the message of an ImportError,
// or "(loaded)" when nothing was thrown. Exceptions of other types still escape and fail the test.
QString loadError(const QString &kind, QByteArray bytes)
{
    try {
        load(kind, std::move(bytes));
    } catch (const ImportError &e) {
        return e.message();
    }
    return QStringLiteral("(loaded)");
}

TEST(InputSource, CreatesTheSourceOfEachKindWhateverItsLetterCase)
{
    // Only the part after the last dot counts. A name without a dot comes back whole, and as
    // "data" is no known kind, such a file gets no source.
    EXPECT_EQ(fileExtensionOf(QStringLiteral("sales.csv")), QStringLiteral("csv"));
    EXPECT_EQ(fileExtensionOf(QStringLiteral("report.tar.xlsx")), QStringLiteral("xlsx"));
    EXPECT_EQ(fileExtensionOf(QStringLiteral("data")), QStringLiteral("data"));

    const std::vector<std::pair<const char *, std::optional<InputSourceKind>>> cases = {
        {"csv", InputSourceKind::csv},
        {"CSV", InputSourceKind::csv},
        {"Xlsx", InputSourceKind::xlsx},
        {"json", InputSourceKind::json},
        {"temp", InputSourceKind::empty},
        {"data", std::nullopt},
        {"xls", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[kind, expected] : cases) {
        SCOPED_TRACE(kind);
        const auto s = createInputSource(QString::fromUtf8(kind), std::make_unique<BufferByteStream>(QByteArray()));
        // Must stop the test on a mismatch, because the kind is read below through the optional,
        // which is empty for unknown names.
        ASSERT_EQ(s != nullptr, expected.has_value());
        if (s) {
            EXPECT_EQ(s->kind(), *expected);
        }
    }
    // An unknown kind loads nothing and does not fail.
    EXPECT_EQ(load(QStringLiteral("data"), "a,b\n"), nullptr);
}

TEST(InputSource, LoadsEachKindOrFailsClearly)
{
    auto csv = load(QStringLiteral("csv"), "a,,\"\"\n1,2\n");
    // The cast relies on the csv kind producing a CsvSource; it is needed because the raw rows are
    // not reached through the base type here.
    auto &c = static_cast<CsvSource &>(*csv);
    ASSERT_EQ(c.rawRows().rowCount(), 2);
    // The first row has three fields and this one two, so padding would show as a length of 3.
    EXPECT_EQ(c.rawRows().rowLength(1), 2) << "rows are not padded";

    auto xlsx =
        load(QStringLiteral("xlsx"), test::readFixture(QStringLiteral("tables/fixtures/xlsx/three_sheets.xlsx")));
    EXPECT_EQ(static_cast<XlsxSource &>(*xlsx).sheetNames(),
              (QStringList{QStringLiteral("Data"), QStringLiteral("Summary"), QStringLiteral("Notes")}));
    EXPECT_EQ(xlsx->rowCount(), 0) << "rows come from the sheet the load settings choose";

    auto json = load(QStringLiteral("json"), R"([{"a": 1, "b": "x"}, {"b": "y", "a": 2.5}, {"a": null, "b": true}])");
    // The names follow the first object's key order. The second object lists b before a, so below
    // its "y" lands in the first column and 2.5 in the second.
    EXPECT_EQ(json->headers(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    std::vector<std::vector<QString>> texts;
    const RunTable shown = json->displayRows();
    for (std::size_t r = 0; r < shown.rowCount(); ++r)
        texts.push_back({shown.cell(r, 0).asText(), shown.cell(r, 1).asText()});
    // Each object's values in its own key order.
    EXPECT_EQ(texts, (std::vector<std::vector<QString>>{{"1", "x"}, {"y", "2.5"}, {"", "true"}}));
    // With no objects there are no keys to take names from, yet an empty array still loads.
    EXPECT_TRUE(load(QStringLiteral("json"), "[]")->headers().isEmpty());

    auto empty = load(QStringLiteral("temp"), {});
    EXPECT_EQ(empty->kind(), InputSourceKind::empty);
    EXPECT_EQ(empty->rowCount(), 0);

    // Each entry gives the kind, the bytes and a fragment the message must contain. The fragments
    // tell causes apart: well-formed JSON of the wrong shape, JSON cut short, nesting past the
    // limit, and bytes that fail as text before the JSON matters.
    const std::vector<std::tuple<const char *, QByteArray, const char *>> failures = {
        {"csv", "a\n\xC3\x28\n", "not valid UTF-8"},
        {"json", "{\"a\": 1}", "array of objects"},
        {"json", "[1, 2]", "array of objects"},
        {"json", "[{\"a\": 1}", "not valid JSON"},
        {"json", QByteArray(100000, '[') + QByteArray(100000, ']'), "deeper than 200 levels"},
        {"json", "[\"\xFF\"]", "not valid UTF-8"},
        {"xlsx", test::readFixture(QStringLiteral("tables/fixtures/xlsx/no_sheets.xlsx")), "no sheets"},
        {"xlsx", test::readFixture(QStringLiteral("tables/fixtures/xlsx/encrypted.xlsx")), "encrypted"},
        {"xlsx", "not a workbook", "not a ZIP archive"},
    };
    for (const auto &[kind, bytes, message] : failures) {
        SCOPED_TRACE(message);
        EXPECT_TRUE(loadError(QString::fromUtf8(kind), bytes).contains(QString::fromUtf8(message)))
            << loadError(QString::fromUtf8(kind), bytes).toStdString();
    }
}

// A large file is checked in stretches side by side: whatever the cuts, the answer is the first
// malformed byte of the whole, also where characters or stray continuation bytes lie across a cut.
TEST(InputSource, FindsTheFirstMalformedByteOfALargeText)
{
    // Dense multi-byte characters, so every cut lands in or beside one.
    const QByteArray pattern = "ab\xE2\x82\xAC" "c\xF0\x9D\x84\x9E" "d\xC3\xA9" "\n";
    // The pattern literal is split before c and d because both are hex digits and would otherwise
    // be read as part of the preceding \x escape.
    QByteArray valid;
    valid.reserve(40 << 20);
    // Whole 14-byte patterns are appended until the size reaches 40 MiB, so the text ends on a
    // character boundary, at 41943048 bytes.
    while (valid.size() < (40 << 20))
        valid += pattern;
    // -1 means no malformed byte; the cases below rest on the unchanged text being valid.
    ASSERT_EQ(firstInvalidUtf8(valid), -1);

    // Works on a copy and overwrites as many bytes as it puts in, so the length and the other
    // offsets stay as they were.
    const auto withBytes = [&](std::vector<std::pair<qsizetype, QByteArray>> changes) {
        QByteArray bytes = valid;
        for (const auto &[at, what] : changes)
            bytes.replace(at, what.size(), what);
        return bytes;
    };
    // Positions of "a" in the pattern, a stretch apart.
    const qsizetype unit = pattern.size();
    // Multiples of the pattern size always hit an "a": 40000 * 14 = 560000 and 1500000 * 14 =
    // 21000000. The last one is the start of the final pattern, 41943048 - 14 = 41943034.
    const qsizetype early = unit * 40000, middle = unit * 1500000, late = valid.size() / unit * unit - unit;
    // The first field labels a failure and the last is the expected offset. In the case cut short
    // at the end, the x at size - 3 is valid, so the answer is size - 2, where the unfinished
    // character begins. With two bad places the lower offset must win, even though the later one
    // is written first.
    const struct {
        const char *what;
        QByteArray bytes;
        std::ptrdiff_t first;
    } cases[] = {
        {"a stray continuation byte", withBytes({{middle, "\x80"}}), middle},
        {"the earlier of two", withBytes({{middle, "\xFF"}, {early, "\xC0\xAF"}}), early},
        {"a run of continuation bytes", withBytes({{middle, QByteArray(9, '\x80')}}), middle},
        {"a lead byte cut short at the end", withBytes({{valid.size() - 3, "x\xE2\x82"}}), valid.size() - 2},
        {"the last pattern", withBytes({{late, "\xED\xA0\x80"}}), late},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(firstInvalidUtf8(c.bytes), c.first);
    }
}

TEST(InputSource, EmptyTableMakesItsBlankRows)
{
    EmptySource s;
    test::runTask(s.load());
    // None of these settings may give the source headers or inferred columns.
    s.applyLoadConfig(LoadConfig{3, 1, false, QStringLiteral("x"), 5});
    EXPECT_TRUE(s.headers().isEmpty());
    EXPECT_TRUE(s.inferColumns().isEmpty());
    PipelineInput input;
    input.columns = {ColumnDefinition(QStringLiteral("a"), ColumnType::number),
                     ColumnDefinition(QStringLiteral("b"), ColumnType::text)};
    RuntimeRecord record;
    // The number of rows is taken from the record at conversion time; changing it further down
    // takes effect without applying the settings again.
    record.loadConfig.rowCount = 3;
    const auto rows = s.toTableRows(input, record);
    ASSERT_EQ(rows.rowCount(), 3u);
    ASSERT_EQ(rows.columnCount(), 2u);
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        // A blank cell is empty text even in the number column, not a zero or a missing value.
        EXPECT_TRUE(rows.cell(r, 0).isText() && rows.cell(r, 0).asText().isEmpty());
    }
    // Five million is cut to one million instead of being refused. The input has no columns here,
    // which shows that the row count doesn't depend on them.
    record.loadConfig.rowCount = 5'000'000;
    EXPECT_EQ(s.toTableRows(PipelineInput{}, record).rowCount(), 1'000'000u)
        << "an empty table has at most a million rows";
}

} // namespace
} // namespace qv
