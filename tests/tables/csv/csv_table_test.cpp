/*
 * Feeds byte strings to CsvTable::parse and checks the rows, the detected line end and the errors
 * that come back. Two readers turn a table into plain rows, one going cell by cell and one row by
 * row, and the parsing cases must match through both. Large text without quotes takes a threaded
 * route and other text the route that follows quotes; the tests choose between them by lowering a
 * size setting and by adding a quoted row. These settings are shared static state, so a test that
 * lowers one puts it back on leaving.
 */
#include "support/csv_spectrum.h"
#include "support/import_test_support.h"
#include "tables/csv/csv_table.h"
#include "tables/import/import_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <optional>
#include <vector>

namespace qv {
namespace {

using Row = std::vector<std::optional<QString>>;

// Copies each field into an owned QString, so the result stays valid after the table is gone;
// callers here pass a temporary table. A field without a value stays nullopt and is kept apart
// from an empty string.
std::vector<Row> rowsOf(const CsvTable &t)
{
    std::vector<Row> out;
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
        Row row;
        // The bound is asked for again on each row because rows keep their own length:
        // "a,b,c\n1\n" gives lengths 3 and 1.
        for (qsizetype c = 0; c < t.rowLength(r); ++c) {
            const auto f = t.field(r, c);
            row.push_back(f ? std::optional<QString>(f->toString()) : std::nullopt);
        }
        out.push_back(row);
    }
    return out;
}

// The same rows read a row at a time.
std::vector<Row> rowsByFields(const CsvTable &t)
{
    std::vector<Row> out;
    // One vector serves all rows, so fields() has to replace what the row before left there. If it
    // appended, "a,b,c\n1\n" would give four fields in its second row and the comparison would
    // fail.
    std::vector<CsvTable::Field> fields;
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
        t.fields(r, fields);
        Row row;
        for (const CsvTable::Field &f : fields)
            row.push_back(f ? std::optional<QString>(f->toString()) : std::nullopt);
        out.push_back(row);
    }
    return out;
}

// What an unquoted empty field reads as. s("") stands for the quoted empty field, and the two
// compare unequal, so a case must choose the right one.
const std::optional<QString> none = std::nullopt;
std::optional<QString> s(const char *t)
{
    return QString::fromUtf8(t);
}

// The input is built from a C string, so it ends at the first zero byte. In the literals a hex
// escape takes in every hex digit that follows it; text placed after one must start with another
// kind of character, as the "h" after the byte-order mark does.
struct Case {
    const char *name;
    QByteArray input;
    std::vector<Row> rows;
};

TEST(CsvTable, ParsesByTheQuotingAndLineEndRules)
{
    // The first line end outside quotes settles the kind for the whole file, and other line-end
    // bytes are then text. In "a,b\r\nc\nd\r\n" the first is \r\n, so the lone \n stays inside the
    // field "c\nd" and there are two rows. In "\"x\ny\",1\r\n2\r\n" the quoted \n comes first but
    // does not count, so the kind is again \r\n.
    const std::vector<Case> cases = {
        {"unquoted empty is none, quoted empty is text", "a,,\"\"\n1,2\n", {{s("a"), none, s("")}, {s("1"), s("2")}}},
        {"final line end makes no row", "a\n", {{s("a")}}},
        {"no final line end", "a,b", {{s("a"), s("b")}}},
        {"empty text has no rows", "", {}},
        {"trailing separator at the end gives a none field", "a,", {{s("a"), none}}},
        {"empty middle line is one none field", "a\n\nb\n", {{s("a")}, {none}, {s("b")}}},
        {"rows keep their own length", "a,b,c\n1\n", {{s("a"), s("b"), s("c")}, {s("1")}}},
        {"lf file keeps a later cr as text", "a,b\nc\r,d\n", {{s("a"), s("b")}, {s("c\r"), s("d")}}},
        {"crlf file keeps a later lone lf as text", "a,b\r\nc\nd\r\n", {{s("a"), s("b")}, {s("c\nd")}}},
        {"cr file", "a,b\rc\r", {{s("a"), s("b")}, {s("c")}}},
        {"cr file keeps lf as text", "a\rb\nc\r", {{s("a")}, {s("b\nc")}}},
        {"cr and lf at one place is crlf", "a\r\nb\r", {{s("a")}, {s("b\r")}}},
        {"line end inside quotes is not the file's line end", "\"x\ny\",1\r\n2\r\n", {{s("x\ny"), s("1")}, {s("2")}}},
        {"doubled quote", "\"say \"\"hi\"\"\"\n", {{s("say \"hi\"")}}},
        {"text after a closing quote joins the field", "\"ab\"cd,e\n", {{s("abcd"), s("e")}}},
        {"quote inside an unquoted field is text", "a\"b,c\n", {{s("a\"b"), s("c")}}},
        {"unterminated quote runs to the end", "\"abc,d\nx", {{s("abc,d\nx")}}},
        {"byte-order mark is dropped", "\xEF\xBB\xBFh1,h2\n", {{s("h1"), s("h2")}}},
        {"multi-byte text", "\xC3\xA9t\xC3\xA9,\xF0\x9F\x98\x80\n", {{s("été"), s("\xF0\x9F\x98\x80")}}},
        {"a quoted row between plain ones", "a,b\r\n\"x,\"\"y\",,z\r\nc,\r\n",
         {{s("a"), s("b")}, {s("x,\"y"), none, s("z")}, {s("c"), none}}},
        {"a quoted row at the end", "a\n\"b\n\",", {{s("a")}, {s("b\n"), none}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each reader gets a freshly parsed table, so neither depends on what the other has read.
        EXPECT_EQ(rowsOf(CsvTable::parse(c.input)), c.rows);
        EXPECT_EQ(rowsByFields(CsvTable::parse(c.input)), c.rows);
    }
}

// A large file without a quote is split on several threads: its rows are those the parser that
// follows the quoting finds (made to take that file by a quoted last row), for every line end, with
// line-end bytes of the other kinds inside fields, empty rows and the file's end in each form.
TEST(CsvTable, ALargeFileWithoutQuotesSplitsAsTheQuotingParserDoes)
{
    // plainSplitBytes() returns a reference to the setting itself. The guard below restores it
    // even when an ASSERT leaves the test early; otherwise later tests would run with the small
    // size.
    const std::size_t usual = CsvTable::plainSplitBytes();
    CsvTable::plainSplitBytes() = 4096;
    const auto restore = qScopeGuard([usual] { CsvTable::plainSplitBytes() = usual; });
    const QByteArray pad(90, 'p');
    for (const QByteArray &lineEnd : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        // A line-end byte that must stay text in this file: \r in an \n file, \n in the others. A
        // \r\n file also gets a lone \r before "c" below, which is not possible in a \r file,
        // where it would end the row.
        const QByteArray other = lineEnd == "\n" ? "\r" : "\n";
        // One unit makes four rows: a long one with multi-byte text, an empty one, one with the
        // foreign byte and two empty fields at its end, and one that starts with an empty field.
        // With \n a unit is 110 bytes, so 182 of them give a body of 20020 bytes, well past the
        // 4096 set above.
        QByteArray unit = "id,\xC3\xA9t\xC3\xA9," + pad + lineEnd + lineEnd + "a" + other + "b,," + lineEnd + ",x"
            + (lineEnd == "\r\n" ? QByteArray("\rc") : QByteArray()) + lineEnd;
        QByteArray body;
        while (body.size() < 20000)
            body += unit;
        // The body already ends in a line end, so the empty ending means one at the end of the
        // file. A further one adds an empty row, two add two, and "tail" leaves the last row
        // without a line end.
        for (const QByteArray &ending : {QByteArray(), lineEnd, lineEnd + lineEnd, QByteArray("tail")}) {
            SCOPED_TRACE(lineEnd.toHex().toStdString() + " / " + ending.toHex().toStdString());
            const QByteArray text = body + ending;
            const CsvTable split = CsvTable::parse(text);
            // The quoted row must start on a line of its own. After "tail" a line end is added
            // first, or the quote would fall inside that field and be plain text.
            const QByteArray joined = text.endsWith(lineEnd) ? text : text + lineEnd;
            const CsvTable quoted = CsvTable::parse(joined + "\"q\"");
            // Checked before the rows, since tables that disagree on the line end would differ
            // nearly everywhere and hide the cause.
            ASSERT_EQ(split.lineEnd(), quoted.lineEnd());
            // The one row more is the added "q". The loop below stops at the rows of the split
            // table and so leaves it out.
            ASSERT_EQ(split.rowCount() + 1, quoted.rowCount());
            std::vector<CsvTable::Field> a, b;
            for (qsizetype r = 0; r < split.rowCount(); ++r) {
                split.fields(r, a);
                quoted.fields(r, b);
                ASSERT_EQ(a, b) << "row " << r;
            }
        }
    }
}

// The scan passes over text many bytes at a time: line ends at every place of a word, after long
// fields, quoted or not, are found as a byte-by-byte reading finds them.
TEST(CsvTable, DetectsTheLineEndOutsideQuotes)
{
    // The expected value is the first line end outside quotes. Where there is none, as in "abc",
    // the empty text or a quote left open, the result is \r\n.
    const struct {
        QByteArray input;
        const char *lineEnd;
    } cases[] = {
        {"\"a\nb\",c\r\nd\r\n", "\r\n"},
        {"a\r\nb\n", "\r\n"},
        {"a\rb\n", "\r"},
        {"a\nb\r\n", "\n"},
        {"abc", "\r\n"},
        {"", "\r\n"},
        {"abcdefghijklmnop,qrstuvwxyz\rx", "\r"},
        {"abcdefghijklmnopqrstuvwxyz\r", "\r"},
        {"ab\"c\nd\"\r\n", "\n"},                     // a quote inside a field is text
        {"\"abc\"\"\ndefghijklmn\"\"\"\n\r\n", "\n"}, // doubled quotes inside quotes
        {"\"abcdefghijklmn\nopq\"xyz\rw\n", "\r"},    // text after the closing quote
        {"a,\"b\n\",\"\"\r\nx", "\r\n"},              // an empty quoted field
        {"abcdefgh,\"ijklmnop\n\nqrstuvwx", "\r\n"},  // a quote left open runs to the end
        {QByteArray(4096, 'x') + ",," + QByteArray(13, 'y') + "\n", "\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CsvTable::parse(c.input).lineEnd(), QString::fromLatin1(c.lineEnd)) << c.input.left(40).toStdString();
    // Offsets 0 to 16 put the line end at each place of two 8-byte words and at the start of a
    // third. The first text has one long field before it, the second a separator at each byte. The
    // different line end further on must not win.
    for (int at = 0; at < 17; ++at) {
        EXPECT_EQ(CsvTable::parse(QByteArray(at, 'a') + "\rb\n").lineEnd(), QStringLiteral("\r")) << at;
        EXPECT_EQ(CsvTable::parse(QByteArray(at, ',') + "\nb\r").lineEnd(), QStringLiteral("\n")) << at;
    }
}

TEST(CsvTable, RejectsMalformedUtf8WithItsPosition)
{
    const std::vector<std::pair<QByteArray, const char *>> cases = {
        {"a,b\n\xFF\n", "line 2"},          {"a\xC0\xAF\n", "line 1"}, // overlong "/"
        {"x\n\ny\xED\xA0\x80\n", "line 3"},                            // encoded surrogate
        {"\xF4\x90\x80\x80", "line 1"},                                // above U+10FFFF
        {"ab\xE2\x82", "byte 3"},                                      // truncated at the end
    };
    for (const auto &[bytes, where] : cases) {
        SCOPED_TRACE(where);
        try {
            CsvTable::parse(bytes);
            // Reached when parse returns without throwing. It is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted malformed UTF-8";
        } catch (const ImportError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("not valid UTF-8"))) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(where))) << e.what();
        }
    }
}

// The outside csv-spectrum suite: each CSV against its expected records (header row as keys).
TEST(CsvTable, CsvSpectrum)
{
    const std::vector<test::CsvSpectrumCase> cases = test::csvSpectrumCases();
    if (cases.empty())
        GTEST_SKIP() << "csv-spectrum not found at " << QV_CONFORMANCE_DIR;
    for (const test::CsvSpectrumCase &spectrum : cases) {
        SCOPED_TRACE(spectrum.name.toStdString());
        const CsvTable t = CsvTable::parse(spectrum.csv);
        const QJsonArray &expected = spectrum.records;
        // Row 0 holds the header, so the table has one row more than there are records, and row r
        // belongs to record r - 1.
        ASSERT_EQ(t.rowCount(), expected.size() + 1);
        for (qsizetype r = 1; r < t.rowCount(); ++r) {
            const QJsonObject rec = expected[r - 1].toObject();
            ASSERT_EQ(t.rowLength(r), rec.size());
            for (qsizetype c = 0; c < t.rowLength(r); ++c) {
                const QString key = t.field(0, c)->toString();
                // The expected records have text for each key, so a field without a value is
                // compared as an empty string here.
                EXPECT_EQ(t.field(r, c).value_or(QUtf8StringView()).toString(), rec.value(key).toString());
            }
        }
    }
}

// A line past the limit fails the read, naming the line it starts on, whether the file is split by
// the parser that follows the quoting or, without quotes, on several threads; one at the limit reads.
TEST(CsvTable, ALineLongerThanTheLimitFailsNamingItsLine)
{
    const std::size_t usualLine = CsvTable::maxLineBytes();
    const std::size_t usualSplit = CsvTable::plainSplitBytes();
    const auto restore = qScopeGuard([=] {
        CsvTable::maxLineBytes() = usualLine;
        CsvTable::plainSplitBytes() = usualSplit;
    });
    // The limit itself: a line of 65 MiB.
    QByteArray huge = "a\n" + QByteArray(qsizetype(65) << 20, 'x') + "\nb\n";
    // Runs before the limit is lowered, so it meets the usual one. The line is 65 << 20 = 68157440
    // bytes; moving the array in spares a second copy of it.
    EXPECT_THROW(CsvTable::parseInPlace(std::move(huge)), ImportError);
    CsvTable::maxLineBytes() = 1000;
    const QByteArray fits(1000, 'x');
    const QByteArray over(1001, 'x');
    // 500 times ",y" makes 1000 bytes; with the leading "q" in quotes the line has 1003. No single
    // field is long, so this case shows that the line is measured and not the field.
    QByteArray commas;
    while (commas.size() < 1000)
        commas += ",y";
    QByteArray plainLines; // lines 1 to 60 without a quote, over 4096 bytes
    for (int i = 1; i <= 60; ++i)
        plainLines += "row " + QByteArray::number(i) + ',' + QByteArray(80, 'p') + '\n';
    const struct {
        const char *name;
        QByteArray input;
        int line; // 0: reads
    } cases[] = {
        {"plain line at the limit", "a,b\n" + fits + "\nc\n", 0},
        {"plain line past it", "a,b\n" + over + "\nc\n", 2},
        {"last line past it", "a,b\n" + over, 2},
        {"quoted field at the limit", "a\n\"" + fits.mid(2) + "\"\n", 0},
        {"quoted field past it", "a\n\"" + over + "\"\nb\n", 2},
        {"unterminated quote past it", "a\n\"" + over, 2},
        {"many short fields past it", "a\n\"q\"" + commas + "\nb\n", 2},
        {"after a quoted line break", "a\n\"x\ny\",z\n" + over + "\n", 4},
        {"after quoted line breaks, \\r\\n", "a\r\n\"x\r\ny\nz\",z\r\n" + over + "\r\n", 4},
        {"after a quoted line break, \\r", "a\r\"x\ry\",z\r" + over + "\r", 4},
        {"split on threads", plainLines + "q," + over + '\n' + plainLines, 61},
        {"split on threads, at the limit", plainLines + fits + '\n' + plainLines, 0},
    };
    CsvTable::plainSplitBytes() = 4096;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.line == 0) {
            EXPECT_NO_THROW(CsvTable::parse(c.input));
            continue;
        }
        try {
            CsvTable::parse(c.input);
            ADD_FAILURE() << "no failure";
        } catch (const ImportError &e) {
            // The whole message is compared, and it holds the limit, so the 1000 here must change
            // together with the maxLineBytes set above.
            EXPECT_EQ(e.message(), QStringLiteral("Line %1 of the CSV file is longer than 1000 bytes, which is more "
                                                  "than a table can hold.")
                                       .arg(c.line));
        }
    }
}

} // namespace
} // namespace qv
