// Every kind of workbook the export writer makes, opened by openpyxl.
#include "tables/xlsx/xlsx_writer.h"

#include "support/export_test_support.h"
#include "support/fixture_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <limits>

using namespace qv;
using namespace qv::test;

namespace {

// Debian's interpreter, which has python3-openpyxl, before any other on the path.
QString python()
{
    if (QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    // Gives an empty string when nothing is found, which the tests take as the sign to skip.
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs the dump script on the workbook and parses its standard output: an array of sheets, each
// with a name and rows, each row an array of cells with kind, value and format. Failures here are
// not fatal. Output that is not JSON gives an empty array, which the callers' size checks then
// report.
QJsonArray openWithOpenpyxl(const QString &path)
{
    QProcess p;
    p.start(python(), {fixturePath("tables/fixtures/export_openpyxl_dump.py"), path});
    EXPECT_TRUE(p.waitForFinished(60000));
    // The error output is read when the check fails, so a Python traceback shows up in the test's
    // message.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// format is a borrowed pointer. Strings built at run time must outlive the Expect, which is why
// the test keeps its date codes in named std::string variables.
struct Expect {
    const char *kind;
    QJsonValue value;
    const char *format;
};

void expectRow(const QJsonArray &row, const std::vector<Expect> &cells, const char *label)
{
    // Stops before the loop when the lengths differ, because i indexes both lists. The ASSERT
    // leaves this function alone; the calling test goes on to its next row.
    ASSERT_EQ(row.size(), qsizetype(cells.size())) << label;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QJsonObject c = row[i].toObject();
        const Expect &e = cells[std::size_t(i)];
        EXPECT_EQ(c[QStringLiteral("kind")].toString().toStdString(), e.kind) << label << " cell " << i;
        EXPECT_EQ(c[QStringLiteral("value")], e.value)
            << label << " cell " << i << ": " << QJsonDocument(QJsonArray{c}).toJson().toStdString();
        EXPECT_EQ(c[QStringLiteral("format")].toString().toStdString(), e.format) << label << " cell " << i;
    }
}

} // namespace

TEST(ExportOpenpyxl, EveryCellKindOpensWithItsFormatAndValue)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 is not installed";

    // Collects the columns, rows and workbooks of one run. Exports with the same file name gather
    // in one workbook, which is encoded once all writes are done.
    ExportRunFixture t;
    t.addColumn("n", "Name", ColumnType::text);
    t.addColumn("g", "Plain", ColumnType::number);
    t.addColumn("m", "Money", ColumnType::number, "0.00");
    t.addColumn("d", "Day", ColumnType::date);
    t.addColumn("e", "Euro day", ColumnType::date, "{::dd}.{::MM}.{::yyyy}");
    t.unmapped = {QStringLiteral("X")};
    // The first list follows the order of the addColumn calls, the second that of unmapped. The
    // three rows give the columns a mix of fitting, missing and unusable values.
    t.addRow({txt("a"), FormulaValue::integer(3), FormulaValue::real(1234.5), localDate("2024-01-31T13:45:07"),
              localDate("1999-12-31T00:00:00")},
             {plainExtra("7.25")});
    t.addRow({FormulaValue(), txt("12.5"), txt(""), txt("not a date"), localDate("1900-03-01T06:00:00")},
             {workbookExtra(localDate("2023-05-06T07:08:09"))});
    t.addRow({txt("ü"), FormulaValue::real(std::numeric_limits<double>::quiet_NaN()), txt("n/a"), FormulaValue(),
              FormulaValue()},
             {workbookExtra(FormulaValue::boolean(true))});

    ExportSpec spec = exportOf("xlsx", "book", {"n", "g", "m", "d", "e"});
    spec.sheetName = QStringLiteral("Main");
    t.write(spec, true);
    // A second sheet, then a second export onto the first sheet: its code for place 0 wins there.
    ExportSpec other = exportOf("xlsx", "book", {"m"});
    other.sheetName = QStringLiteral("Other");
    t.write(other);
    // Puts column g at place 0 of "Main", below the rows already there and without a second
    // header. The sheet then has one header, three rows and three appended rows, 7 in all.
    ExportSpec again = exportOf("xlsx", "book", {"g"});
    again.sheetName = QStringLiteral("Main");
    again.configs[0].format = QStringLiteral("#,##0.0");
    t.write(again);
    // Leaves one data row for the last export. It names no sheet, and its sheet comes out as
    // "Sheet1". The workbooks written before keep their rows.
    t.rows.resizeRows(1);
    t.write(exportOf("xlsx", "second", {"n"}));

    // Four writes, but two workbooks: three of them went to "book".
    ASSERT_EQ(t.workbooks.entries().size(), 2u);
    QStringList seenSheets;
    for (const auto &entry : t.workbooks.entries()) {
        const QString path = t.temp.filePath(entry->outputName);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeWorkbookBytes(entry->workbook));
        // Closed before the script starts, so that buffered bytes are on disk when the other
        // process opens the file.
        f.close();
        const QJsonArray sheets = openWithOpenpyxl(path);
        for (const QJsonValue &s : sheets)
            seenSheets << entry->outputName + u':' + s[QStringLiteral("name")].toString();
        if (entry->fileName != QLatin1String("book"))
            continue;
        ASSERT_EQ(sheets.size(), 2);
        const QJsonArray main = sheets[0][QStringLiteral("rows")].toArray();
        ASSERT_EQ(main.size(), 7);
        // The expected codes come from the same conversion function the export side offers. The
        // test thus checks that cells carry the right code, not how that code is spelled.
        const QString dayCode = templateToExcelFormatCode(kDefaultDateTemplate, QString()).value();
        const std::string day = dayCode.toStdString();
        const std::string euro =
            templateToExcelFormatCode(QStringLiteral("{::dd}.{::MM}.{::yyyy}"), QString()).value().toStdString();
        // Place 0 was last styled by the second export onto "Main".
        expectRow(main[0].toArray(),
                  {{"text", QStringLiteral("Name"), "#,##0.0"},
                   {"text", QStringLiteral("Plain"), "General"},
                   {"text", QStringLiteral("Money"), "0.00"},
                   {"text", QStringLiteral("Day"), day.c_str()},
                   {"text", QStringLiteral("Euro day"), euro.c_str()},
                   {"text", QStringLiteral("X"), "General"}},
                  "header");
        // The unmapped text "7.25" arrives as a number, since it reads back unchanged.
        expectRow(main[1].toArray(),
                  {{"text", QStringLiteral("a"), "#,##0.0"},
                   {"number", 3.0, "General"},
                   {"number", 1234.5, "0.00"},
                   {"datetime", QStringLiteral("2024-01-31T13:45:07"), day.c_str()},
                   {"datetime", QStringLiteral("1999-12-31T00:00:00"), euro.c_str()},
                   {"number", 7.25, "General"}},
                  "row 1");
        // Row 2 holds values that need converting: the missing name becomes the word null, the
        // text "12.5" a number, and the unusable date stays text but keeps the date format. The
        // unmapped date has no column format and gets a fixed one.
        expectRow(main[2].toArray(),
                  {{"text", QStringLiteral("null"), "#,##0.0"},
                   {"number", 12.5, "General"},
                   // The library writes an empty text as a blank cell.
                   {"empty", QJsonValue::Null, "0.00"},
                   {"text", QStringLiteral("not a date"), day.c_str()},
                   {"datetime", QStringLiteral("1900-03-01T06:00:00"), euro.c_str()},
                   {"datetime", QStringLiteral("2023-05-06T07:08:09"), "yyyy-mm-dd hh:mm:ss"}},
                  "row 2");
        // NaN has no numeric form in a workbook and is written as text. Missing dates become the
        // word null in cells that still have their date format.
        expectRow(main[3].toArray(),
                  {{"text", QStringLiteral("ü"), "#,##0.0"},
                   {"text", QStringLiteral("NaN"), "General"},
                   {"text", QStringLiteral("n/a"), "0.00"},
                   {"text", QStringLiteral("null"), day.c_str()},
                   {"text", QStringLiteral("null"), euro.c_str()},
                   {"bool", true, "General"}},
                  "row 3");
        // The second export onto "Main" has a single column, so the other five places of its rows
        // open as empty cells with the General format.
        expectRow(main[4].toArray(),
                  {{"number", 3.0, "#,##0.0"},
                   {"empty", QJsonValue::Null, "General"},
                   {"empty", QJsonValue::Null, "General"},
                   {"empty", QJsonValue::Null, "General"},
                   {"empty", QJsonValue::Null, "General"},
                   {"empty", QJsonValue::Null, "General"}},
                  "appended row");
        const QJsonArray otherRows = sheets[1][QStringLiteral("rows")].toArray();
        ASSERT_EQ(otherRows.size(), 4);
        // Place 0 of this sheet keeps the Money code 0.00, so the code set later on "Main" stays
        // within that sheet.
        expectRow(otherRows[1].toArray(), {{"number", 1234.5, "0.00"}}, "other sheet");
    }
    EXPECT_EQ(seenSheets,
              (QStringList{QStringLiteral("book.xlsx:Main"), QStringLiteral("book.xlsx:Other"),
                           QStringLiteral("second.xlsx:Sheet1")}));
}

// openpyxl counts January and February 1900 as spreadsheets do: the days the writer puts there,
// some at a time of day, open as the days they are, and so do those after.
TEST(ExportOpenpyxl, DaysFrom1900OnOpenAsWritten)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 is not installed";

    ExportRunFixture t;
    t.addColumn("d", "Day", ColumnType::date);
    QStringList written;
    QDate day(1900, 1, 1);
    // Appends the same text to the expected list and, as a date, to the table, so the two cannot
    // get out of step.
    const auto add = [&](const QDate &d, bool timed) {
        const QString text = d.toString(Qt::ISODate) + (timed ? QStringLiteral("T10:20:30") : QStringLiteral("T00:00:00"));
        written << text;
        t.addRow({localDate(text.toUtf8().constData())});
    };
    // QDate has no 29 February 1900, but spreadsheets count one as serial 60. Plain counting from
    // 1899-12-30 gives 1 January the serial 2, where spreadsheets have 1, and the two meet at 61
    // on 1 March. The loop runs over this join, 61 days in all. Days divisible by 3 get a time, so
    // that serials with a fraction are tried on the early side too.
    for (; day <= QDate(1900, 3, 2); day = day.addDays(1))
        add(day, day.day() % 3 == 0);
    // A present-day date shows that the handling of early 1900 does not shift later days.
    add(QDate(2024, 1, 31), true);
    t.write(exportOf("xlsx", "days", {"d"}));

    ASSERT_EQ(t.workbooks.entries().size(), 1u);
    const auto &entry = t.workbooks.entries().front();
    const QString path = t.temp.filePath(entry->outputName);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeWorkbookBytes(entry->workbook));
    f.close();
    const QJsonArray rows = openWithOpenpyxl(path).at(0)[QStringLiteral("rows")].toArray();
    // One row more than was written, for the header, which the loop below skips by starting at 1.
    ASSERT_EQ(rows.size(), written.size() + 1);
    QStringList opened;
    for (qsizetype r = 1; r < rows.size(); ++r)
        opened << rows[r].toArray().at(0)[QStringLiteral("value")].toString();
    // Compared as whole lists of ISO text, so a shift by one day or a lost time shows up at its
    // place.
    EXPECT_EQ(opened, written);
}
