/*
 * Runs the export writer over small in-memory tables and checks the CSV and JSON bytes, workbook
 * cells, names and staged files that result. A typical test fills a fixture's columns and rows,
 * exports through `write` or directly through `writeExports`, then reads `outputs` and
 * `workbooks`. CSV and JSON files arrive in `outputs` as soon as the export ends, while xlsx
 * exports gather in `workbooks`, so a later export in the same fixture meets the names, sheets and
 * styles of the earlier ones. A staged file exists only after `prepare` has been awaited. The
 * larger tests also watch the thread pool and the event loop: row order across runs, failures,
 * cancelling, and who still holds a part file.
 */
#include "core/format/general_number_format.h"
#include "tables/export/export_error.h"
#include "tables/export/export_name_formula.h"
#include "tables/export/export_writer_internal.h"
#include "tables/import/row_conversion_test_support.h"
#include "tables/xlsx/xlsx_cell_value.h"
#include "tables/xlsx/xlsx_reader.h"
#include "tables/xlsx/xlsx_source.h"
#include "tables/xlsx/xlsx_writer.h"

#include "support/export_test_support.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>

#include <future>
#include <limits>
#include <stdexcept>
#include <utility>

using namespace qv;
using namespace qv::test;

namespace {

// A file that cannot be opened records a failure but does not stop the test. The read then gives
// an empty string, so the caller's comparison normally fails too and shows which content was
// expected.
QString readFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// A table of a name, an amount and a date, with two unmapped file columns X and Y.
struct SalesTable : ExportRunFixture {
    SalesTable()
    {
        // The order of these calls fixes the position of each value in the rows below: 0 is the
        // name, 1 the amount, 2 the day. Tests that call `setCell` rely on these positions.
        addColumn("n", "Name", ColumnType::text);
        addColumn("a", "Amount", ColumnType::number, "0.00");
        addColumn("d", "Day", ColumnType::date);
        unmapped = {QStringLiteral("X"), QStringLiteral("Y")};
        addRow({txt("a,b"), FormulaValue::real(1234.5), localDate("2024-01-31T13:45:00")},
               {plainExtra("x1"), plainExtra("7")});
        // The amount here is text that reads as a number and the day is text that is no date, so
        // each format has to decide what to do with a value that does not match its column. The
        // next row does the same for missing and empty values.
        addRow({txt("say \"hi\""), txt("12.5"), txt("nope")}, {plainExtra("x2"), plainExtra("")});
        addRow({FormulaValue(), txt(""), FormulaValue()}, {plainExtra("x3"), plainExtra("y3")});
    }
};

// Looks up a sheet in two steps and records which one failed. A missing workbook or sheet gives a
// static empty sheet, so callers can bind the result to a reference without checking for null, but
// they must check the row count before indexing.
const Sheet &sheetOf(WorkbookMap &map, const char *file, const char *sheet)
{
    ExportWorkbook *wb = map.find(QString::fromUtf8(file));
    EXPECT_NE(wb, nullptr) << file;
    const Sheet *s = wb ? wb->workbook.sheet(QString::fromUtf8(sheet)) : nullptr;
    EXPECT_NE(s, nullptr) << sheet;
    static const Sheet none;
    return s ? *s : none;
}

} // namespace

TEST(ExportWriter, CsvRowsFieldsAndStagedFile)
{
    SalesTable t;
    // The final `true` keeps the unmapped columns, which come after the mapped ones under their
    // file headers. Without it, X and Y are left out, as in the tests that call `write` with one
    // argument.
    t.write(exportOf("csv", "report", {"n", "a", "d"}), true);
    ASSERT_EQ(t.outputNames(), QStringList{QStringLiteral("report.csv")});
    // A missing name is written as the word null, but a missing day and the unreadable "nope" both
    // give an empty field. The amount "12.5" passes through although it is text. Fields with a
    // comma or a quote are quoted, with inner quotes doubled.
    const QString expected = QStringLiteral("Name,Amount,Day,X,Y\r\n"
                                            "\"a,b\",1234.5,2024-01-31T13:45:00,x1,7\r\n"
                                            "\"say \"\"hi\"\"\",12.5,,x2,\r\n"
                                            "null,,,x3,y3");
    EXPECT_EQ(t.bytesOf(0), expected);

    RunOutput &out = *t.outputs[0].second;
    EXPECT_EQ(out.kind, QStringLiteral("csv"));
    EXPECT_FALSE(out.prepared);
    EXPECT_TRUE(out.stagedFile.isEmpty()); // viewing writes nothing
    // `stagedFile` is empty until this has finished, so the path may be read only afterwards.
    awaitTask(out.prepare());
    EXPECT_EQ(out.stagedFile, t.temp.path() + QStringLiteral("/data/report.csv"));
    // The staged CSV ends with a line break that the viewed bytes lack, so the two are equal only
    // once it is added.
    EXPECT_EQ(readFile(out.stagedFile), expected + QStringLiteral("\r\n"));
}

TEST(ExportWriter, JsonObjectsInColumnOrder)
{
    SalesTable t;
    // The amount column twice under one name: one key, first place, second column's value.
    t.addColumn("b", "Name", ColumnType::number);
    // `addColumn` only describes the column; the rows already added still have three values. The
    // new column must be appended to the rows as well before its cells can be set, here at
    // position 3.
    const std::size_t nine = t.rows.appendColumn();
    for (std::size_t r = 0; r < t.rows.rowCount(); ++r)
        t.rows.setCell(r, nine, FormulaValue::integer(9));
    t.write(exportOf("json", "report", {"n", "a", "d", "b"}), true);
    ASSERT_EQ(t.outputNames(), QStringList{QStringLiteral("report.json")});
    // The text "12.5" in the number column becomes null here, whereas CSV writes it as it stands.
    // The unmapped "7" stays a quoted string because it came as plain text, and an empty unmapped
    // field stays an empty string instead of turning into null.
    EXPECT_EQ(t.bytesOf(0),
              QStringLiteral(R"([{"Name":9,"Amount":1234.5,"Day":"2024-01-31T13:45:00","X":"x1","Y":"7"},)"
                             R"({"Name":9,"Amount":null,"Day":null,"X":"x2","Y":""},)"
                             R"({"Name":9,"Amount":null,"Day":null,"X":"x3","Y":"y3"}])"));
    RunOutput &out = *t.outputs[0].second;
    awaitTask(out.prepare());
    EXPECT_EQ(readFile(out.stagedFile), t.bytesOf(0));
}

// CSV and JSON files are written as they are made, to a part file beside the staged ones, rather
// than held: their bytes and their staged file read from there, the staged file takes the
// permissions of any file made there (not a temporary file's), and the part goes with the output.
TEST(ExportWriter, TextFilesAreWrittenAsTheyAreMade)
{
    // `bytes` is what viewing gives and `staged` what lands on disk. They differ only for CSV, by
    // the closing line break; JSON is the same in both.
    const struct {
        const char *format;
        QString bytes;
        QString staged;
    } cases[] = {
        {"csv", QStringLiteral("Name\r\n\"a,b\"\r\n\"say \"\"hi\"\"\"\r\nnull"),
         QStringLiteral("Name\r\n\"a,b\"\r\n\"say \"\"hi\"\"\"\r\nnull\r\n")},
        {"json", QStringLiteral(R"([{"Name":"a,b"},{"Name":"say \"hi\""},{"Name":"null"}])"),
         QStringLiteral(R"([{"Name":"a,b"},{"Name":"say \"hi\""},{"Name":"null"}])")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        // A new table for each format brings its own temporary folder, so the count of part files
        // below concerns this one output.
        SalesTable t;
        t.write(exportOf(c.format, "report", {"n"}));
        ASSERT_EQ(t.outputs.size(), 1u);
        const QDir parts(t.temp.path() + QStringLiteral("/data/.parts"));
        ASSERT_EQ(parts.entryList(QDir::Files).size(), 1);
        EXPECT_EQ(t.bytesOf(0), c.bytes);
        RunOutput &out = *t.outputs[0].second;
        awaitTask(out.prepare());
        EXPECT_EQ(readFile(out.stagedFile), c.staged);
        EXPECT_EQ(t.bytesOf(0), c.bytes) << "saving keeps the bytes";
        // An ordinary file made in the same folder gives the permissions to expect under the
        // current process settings, so no fixed mode has to be assumed.
        QFile plain(t.temp.path() + QStringLiteral("/data/plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        EXPECT_EQ(QFile(out.stagedFile).permissions(), plain.permissions());
        // Staging a second time meets the file left by the first. It has to end with the same
        // content, neither failing nor appending.
        awaitTask(out.prepare());
        EXPECT_EQ(readFile(out.stagedFile), c.staged) << "staged again";
        // The path is copied because `out` refers to an object owned by `t.outputs` and must not
        // be used after the list is cleared.
        const QString staged = out.stagedFile;
        t.outputs.clear();
        EXPECT_TRUE(parts.entryList(QDir::Files).isEmpty()) << "the part goes with its output";
        EXPECT_EQ(readFile(staged), c.staged) << "the staged file stays";
    }
}

// A text file that cannot be written while it is made fails the export with the cause, naming
// the file, and leaves nothing behind.
TEST(ExportWriter, ATextFileOnAFullDiskFailsWithTheCause)
{
    const SmallDisk disk(64);
    // An empty path means the small file system could not be set up. The test is then skipped,
    // since filling an ordinary disk is no alternative.
    if (disk.path().isEmpty())
        GTEST_SKIP() << "no small file system can be mounted here";
    for (const char *format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        SalesTable t;
        const QString dir = disk.path();
        // The folder for part files is made while there is still room. On a full disk making it
        // could fail first, and the test would then see another error than the one from writing
        // the file.
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/data/.parts")));
        disk.fill();
        try {
            // This calls `writeExports` itself because the target folder comes from the last
            // callback, which here answers with the small disk. The callback before it collects
            // each finished output, so an empty `t.outputs` afterwards shows that it was never
            // called.
            awaitTask(writeExports(
                ExportTable{t.columns, t.variables, t.rows, t.unmapped}, false, exportOf(format, "report", {"n"}),
                t.workbooks, [&t](const QString &name, const RunOutputPtr &out) { t.outputs.emplace_back(name, out); },
                [dir]() -> QCoro::Task<QString> { co_return dir; }));
            ADD_FAILURE() << "the export succeeded";
        } catch (const ExportError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Could not write report.%1: The disk is full.").arg(QLatin1String(format)));
        }
        EXPECT_TRUE(t.outputs.empty());
        EXPECT_TRUE(QDir(dir + QStringLiteral("/data/.parts")).entryList(QDir::Files).isEmpty());
        // Room is made again for the next format, which starts by creating its folder and filling
        // the disk once more.
        disk.unfill();
    }
}

TEST(ExportWriter, LargeFilesJoinTheirRowsInOrder)
{
    // Enough rows for a file to be encoded in several runs on the thread pool.
    ExportRunFixture t;
    t.addColumn("n", "Name", ColumnType::text);
    t.addColumn("a", "Amount", ColumnType::number);
    t.addColumn("d", "Day", ColumnType::date);
    const FormulaValue day = localDate("2024-01-31T13:45:00");
    QByteArray csv = "Name,Amount,Day";
    QByteArray json = "[";
    for (int i = 0; i < 40000; ++i) {
        // Each seventh name holds a comma and quotes, so escaping is needed throughout the file
        // and not just at its start. Row 7 is a,"7" in the table, "a,""7""" in CSV and "a,\"7\""
        // in JSON.
        const QString name = i % 7 ? QStringLiteral("n%1").arg(i) : QStringLiteral("a,\"%1\"").arg(i);
        t.addRow({FormulaValue::text(name), FormulaValue::real(i / 8.0), day});
        csv += "\r\n" + (i % 7 ? name.toUtf8() : "\"a,\"\"" + QByteArray::number(i) + "\"\"\"");
        csv += ',' + formatGeneralNumber(i / 8.0).toUtf8() + ",2024-01-31T13:45:00";
        json += (i ? "," : "") + QByteArray("{\"Name\":");
        json += i % 7 ? '"' + name.toUtf8() + '"' : "\"a,\\\"" + QByteArray::number(i) + "\\\"\"";
        // Dividing by 8 gives values that are exact in binary and need at most seven digits, so
        // ten digits print them in full. JSON keeps a fraction on whole reals: row 16 is written
        // 2.0, while row 1 is 0.125.
        json += ",\"Amount\":" + QByteArray::number(i / 8.0, 'g', 10) + (i % 8 ? "" : ".0")
            + ",\"Day\":\"2024-01-31T13:45:00\"}";
    }
    json += ']';
    t.write(exportOf("csv", "big", {"n", "a", "d"}));
    t.write(exportOf("json", "big", {"n", "a", "d"}));
    ASSERT_EQ(t.outputs.size(), 2u);
    // Comparing inside `EXPECT_TRUE` keeps the whole text of both files out of the failure
    // message.
    EXPECT_TRUE(t.outputs[0].second->openBytes() == csv);
    EXPECT_TRUE(t.outputs[1].second->openBytes() == json);

    // Two files of a name formula, encoded side by side, each gets its own rows in order.
    ExportSpec split = exportOf("csv", "=IF(LT(COLUMN(\"a\"), 2500), \"low\", \"high\")", {"n", "a", "d"});
    split.fileNameFormula = true;
    t.write(split);
    ASSERT_EQ(t.outputs.size(), 4u) << t.outputNames().join(u' ').toStdString();
    EXPECT_EQ(t.outputs[2].first, QStringLiteral("low.csv"));
    EXPECT_EQ(t.outputs[3].first, QStringLiteral("high.csv"));
    // Row 20000 is not a multiple of 7, so its name is the plain n20000 and can be searched for.
    // The text before it is exactly the first file; the rest needs its own header in front to be
    // the second.
    const qsizetype cut = csv.indexOf("\r\nn20000,");
    ASSERT_GT(cut, 0);
    EXPECT_TRUE(t.outputs[2].second->openBytes() == csv.left(cut));
    EXPECT_TRUE(t.outputs[3].second->openBytes() == "Name,Amount,Day" + csv.mid(cut));

    // Workbook rows are converted in runs too, each landing in its own place.
    t.write(exportOf("xlsx", "big", {"n", "a", "d"}));
    const Sheet &sheet = sheetOf(t.workbooks, "big", "Sheet1");
    ASSERT_EQ(sheet.rows.size(), t.rows.rowCount() + 1);
    const Workbook &book = t.workbooks.find(QStringLiteral("big"))->workbook;
    for (std::size_t r = 0; r < t.rows.rowCount(); ++r) {
        // Row 0 of the sheet is the header, so table row r is found at r + 1. The size is asserted
        // first because the cells are then indexed directly.
        const std::vector<Cell> &cells = sheet.rows[r + 1];
        ASSERT_EQ(cells.size(), 3u) << r;
        ASSERT_EQ(cells[0].text, t.rows.cell(r, 0).asText()) << r;
        ASSERT_EQ(cells[1].number, t.rows.cell(r, 1).asReal()) << r;
        ASSERT_EQ(book.numberFormatOf(cells[1]), QStringLiteral("General")) << r;
        ASSERT_EQ(cells[2].kind, CellKind::DateSerial) << r;
    }

    // Of several failing rows, the earliest is reported, wherever its run lies.
    t.rows.setCell(30000, 1, FormulaValue::real(std::numeric_limits<double>::infinity()));
    t.rows.setCell(15000, 1, FormulaValue::real(-std::numeric_limits<double>::infinity()));
    try {
        t.write(exportOf("json", "big", {"n", "a", "d"}));
        ADD_FAILURE() << "no failure";
    } catch (const ExportError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not write row 15001, column \"Amount\""))) << e.what();
    }
    // The four outputs of the earlier exports are still there and the failed one has added none.
    // The workbook export did not count here, as it goes to `workbooks`.
    EXPECT_EQ(t.outputs.size(), 4u);
}

// Counts the turns of the event loop while it lives.
struct LoopTurns {
    LoopTurns()
    {
        // The handler captures `this`, so the object must stay where it was made. The timer is a
        // member, which ends the connection together with the counter.
        QObject::connect(&timer, &QTimer::timeout, [this] { ++turns; });
        // A timer with interval zero fires whenever the event loop comes round. If the loop is
        // held for the whole wait, `turns` stays 0.
        timer.start(0);
    }
    QTimer timer;
    int turns = 0;
};

// A large file is encoded on the thread pool while the event loop goes on; its bytes are those
// written otherwise. Its workbook is encoded on a worker too, when it is staged.
TEST(ExportWriter, LargeExportsLetTheEventLoopRun)
{
    ExportRunFixture t;
    t.addColumn("n", "Name", ColumnType::text);
    t.addColumn("a", "Amount", ColumnType::number);
    QByteArray csv = "Name,Amount";
    for (int i = 0; i < 100000; ++i) {
        t.addRow({FormulaValue::text(QStringLiteral("n%1").arg(i)), FormulaValue::real(i)});
        csv += "\r\nn" + QByteArray::number(i) + ',' + QByteArray::number(i);
    }
    const QString dir = t.temp.path();
    for (const char *format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        // The counter is made anew for each format and just before the wait, so turns from an
        // earlier export cannot make this check pass.
        LoopTurns loop;
        awaitTask(writeExports(
            ExportTable{t.columns, t.variables, t.rows, t.unmapped}, false, exportOf(format, "big", {"n", "a"}),
            t.workbooks, [&t](const QString &name, const RunOutputPtr &out) { t.outputs.emplace_back(name, out); },
            [dir]() -> QCoro::Task<QString> { co_return dir; }));
        EXPECT_GT(loop.turns, 0) << "the encoding held the event loop";
    }
    ASSERT_EQ(t.outputs.size(), 2u);
    EXPECT_TRUE(t.outputs[0].second->openBytes() == csv);

    t.write(exportOf("xlsx", "big", {"n", "a"}));
    ExportWorkbook *book = t.workbooks.find(QStringLiteral("big"));
    ASSERT_NE(book, nullptr);
    // The workbook is moved out of the map into shared ownership, which lets the worker keep it
    // while it encodes. The map's entry is left moved-from and must not be read after this.
    auto shared = std::make_shared<const ExportWorkbook>(std::move(*book));
    auto output = std::make_shared<RunOutput>(QStringLiteral("xlsx"));
    const QString path = dir + QStringLiteral("/data/big.xlsx");
    LoopTurns loop;
    // Staging a workbook goes through this call with an explicit path, not through `prepare` as in
    // the text tests. It fills in `stagedFile` itself.
    awaitTask(writeWorkbookOutput(output, path, shared));
    EXPECT_GT(loop.turns, 0) << "the workbook's encoding held the event loop";
    EXPECT_EQ(output->stagedFile, path);
    QFile staged(path);
    ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
    // The same file but for the zip entries' times.
    const QByteArray bytes = staged.readAll();
    // An xlsx file is a zip archive, and those begin with the letters PK.
    EXPECT_TRUE(bytes.startsWith("PK"));
    EXPECT_EQ(bytes.size(), encodeExportWorkbook(*shared).size());
}

TEST(ExportWriter, NameFormulasGroupRowsInFirstOccurrenceOrder)
{
    ExportRunFixture t;
    t.addColumn("k", "Key", ColumnType::text);
    t.addColumn("h", "Hidden", ColumnType::text);
    t.addRow({txt("b"), txt("h1")});
    t.addRow({txt("a"), txt("h2")});
    t.addRow({txt("b"), txt("h3")});
    t.addRow({txt(""), txt("h4")});
    ExportSpec spec = exportOf("csv", "=COLUMN(\"k\")", {"k"});
    spec.fileNameFormula = true;
    t.write(spec);
    // The keys b, a, b and empty give three files: rows 1 and 3 share b.csv, which comes first
    // because its key was met first. The row with the empty key is kept under the name #ERROR.
    EXPECT_EQ(t.outputNames(),
              (QStringList{QStringLiteral("b.csv"), QStringLiteral("a.csv"), QStringLiteral("#ERROR.csv")}));
    EXPECT_EQ(t.bytesOf(0), QStringLiteral("Key\r\nb\r\nb"));
    EXPECT_EQ(t.bytesOf(1), QStringLiteral("Key\r\na"));

    // The formula sees only the exported columns; one it cannot evaluate names its rows "ERROR".
    ExportRunFixture u;
    u.columns = t.columns;
    u.rows = t.rows;
    // Column "h" is in the table but not among the exported columns, so the formula fails and the
    // four rows land in one file. A failed formula gives ERROR, unlike an empty result, which
    // gives #ERROR. An empty formula counts as failed too.
    spec.fileName = QStringLiteral("=COLUMN(\"h\")");
    u.write(spec);
    EXPECT_EQ(u.outputNames(), QStringList{QStringLiteral("ERROR.csv")});
    EXPECT_EQ(evaluateNameFormula(QString(), TableRow(), QStringList(), {}), QStringLiteral("ERROR"));
}

TEST(ExportWriter, OutputNamesAreSafeAndUniqueWithinTheRun)
{
    ExportRunFixture t;
    t.addColumn("k", "Key", ColumnType::text);
    for (const char *k : {"Report", "report", "../etc/x", "a\nb", "Report"})
        t.addRow({txt(k)});
    ExportSpec spec = exportOf("csv", "=COLUMN(\"k\")", {"k"});
    spec.fileNameFormula = true;
    t.write(spec);
    // A second export of the run to the same name does not overwrite the first's file.
    t.write(exportOf("csv", "report", {"k"}));
    // Names that differ only in case collide, so "report" becomes "report (2)". The fifth row
    // repeats "Report" exactly and joins the first file, which is why five rows give four files.
    // The second export finds both names taken and gets (3). Slashes, leading dots and line breaks
    // turn into underscores, so a cell's value cannot choose another folder.
    EXPECT_EQ(
        t.outputNames(),
        (QStringList{QStringLiteral("Report.csv"), QStringLiteral("report (2).csv"), QStringLiteral("__etc_x.csv"),
                     QStringLiteral("a_b.csv"), QStringLiteral("report (3).csv")}));
    for (auto &[name, out] : t.outputs) {
        awaitTask(out->prepare());
        // The name handed to the callback must be the very file name used on disk, counter
        // included.
        EXPECT_EQ(out->stagedFile, t.temp.path() + QStringLiteral("/data/") + name);
    }
}

TEST(ExportWriter, NamesFromRowsAreCutToTheFileSystemsLimitAndEveryRowGetsItsFile)
{
    const QString x300(300, u'x');
    const QString accents(200, u'é');                          // 400 bytes of UTF-8
    const QString cuts = QString::fromUtf8("😀").repeated(150); // 4 bytes and 2 code units each
    ExportRunFixture t;
    t.addColumn("k", "Key", ColumnType::text);
    for (const QString &k : {x300, x300 + u'y', accents, QString(250, u'a') + QStringLiteral(".bcd"), cuts})
        t.rows.appendRow(std::vector<FormulaValue>{FormulaValue::text(k)});
    ExportSpec spec = exportOf("csv", "=COLUMN(\"k\")", {"k"});
    spec.fileNameFormula = true;
    t.write(spec);
    // The same names are exported once more as workbooks. Those do not join `outputs`, so the list
    // checked below still holds just the five CSV files.
    spec.format = QStringLiteral("xlsx");
    t.write(spec);
    // Within 255 bytes with the extension; two names that cut alike are told apart by the counter.
    const QStringList expected{QString(251, u'x') + QStringLiteral(".csv"),
                               QString(247, u'x') + QStringLiteral(" (2).csv"),
                               QString(125, u'é') + QStringLiteral(".csv"),
                               QString(250, u'a') + QStringLiteral(".csv"), // no ".." where the cut meets it
                               cuts.left(124) + QStringLiteral(".csv")};
    EXPECT_EQ(t.outputNames(), expected);
    for (auto &[name, out] : t.outputs) {
        EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
        awaitTask(out->prepare());
        EXPECT_TRUE(QFile::exists(t.temp.path() + QStringLiteral("/data/") + name)) << name.toStdString();
    }
    // The workbook is found under the full name that the formula gave, and only its `outputName`
    // is cut. Two long names that cut alike thus remain two workbooks. With the longer extension
    // 250 x's fit, or 246 with the counter.
    ASSERT_NE(t.workbooks.book(x300), nullptr);
    EXPECT_EQ(t.workbooks.book(x300)->outputName, QString(250, u'x') + QStringLiteral(".xlsx"));
    EXPECT_EQ(t.workbooks.book(x300 + u'y')->outputName, QString(246, u'x') + QStringLiteral(" (2).xlsx"));
}

TEST(ExportWriter, FailuresAndEmptyTables)
{
    SalesTable t;
    // An unknown column fails the whole export even when another one exists. The checks below show
    // that neither an output nor an empty workbook remains.
    EXPECT_THROW(t.write(exportOf("csv", "r", {"n", "missing"})), ExportError);
    EXPECT_THROW(t.write(exportOf("xlsx", "r", {"missing"})), ExportError);
    EXPECT_TRUE(t.outputs.empty());
    EXPECT_TRUE(t.workbooks.isEmpty());

    // A number that JSON cannot hold fails the call; NaN goes to XLSX as text.
    t.rows.setCell(0, 1, FormulaValue::real(std::numeric_limits<double>::infinity()));
    EXPECT_THROW(t.write(exportOf("json", "r", {"a"})), ExportError);
    EXPECT_TRUE(t.outputs.empty());

    // A number whose configured code renders it as a date fails when it is no serial.
    ExportSpec dated = exportOf("csv", "r", {"a"});
    dated.configs[0].format = QStringLiteral("yyyy");
    // This replaces the infinity set above, so the failure comes from a finite number that the
    // date code cannot render.
    t.rows.setCell(0, 1, FormulaValue::real(1e300));
    EXPECT_THROW(t.write(dated), ExportError);

    // A date template without a spreadsheet equivalent fails the style pass.
    ExportSpec badDate = exportOf("xlsx", "r", {"d"});
    badDate.configs[0].format = QStringLiteral("{::nosuchfield}");
    EXPECT_THROW(t.write(badDate), ExportError);

    // A table without rows gives no file in these formats, not even one with just a header, and
    // that is no error.
    ExportRunFixture empty;
    empty.addColumn("n", "Name", ColumnType::text);
    for (const char *format : {"csv", "json", "xlsx", "pdf"})
        empty.write(exportOf(format, "r", {"n"}));
    EXPECT_TRUE(empty.outputs.empty());
    EXPECT_TRUE(empty.workbooks.isEmpty());
}

TEST(ExportWriter, WorkbookSheetsHeadersAndShares)
{
    SalesTable t;
    ExportSpec first = exportOf("xlsx", "book", {"n", "a", "d"});
    first.sheetName = QStringLiteral("Sales");
    t.write(first, true);
    EXPECT_TRUE(t.outputs.empty()); // workbooks become outputs in the run engine

    // The same file and sheet: rows below, no second header, and this export's styles win.
    ExportSpec second = exportOf("xlsx", "book", {"a", "n"});
    second.sheetName = QStringLiteral("Sales");
    second.configs[0].format = QStringLiteral("#,##0");
    t.write(second);

    ExportWorkbook *wb = t.workbooks.find(QStringLiteral("book"));
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(wb->outputName, QStringLiteral("book.xlsx"));
    // A new workbook begins with an initial sheet at index 0 that carries this reserved name, so
    // the exported sheets start at index 1.
    EXPECT_EQ(wb->workbook.sheetNames(), (QStringList{kDeletedSheetName, QStringLiteral("Sales")}));
    const Sheet &s = sheetOf(t.workbooks, "book", "Sales");
    // One header and three rows from each export make seven. Rows keep the width of their own
    // export: five cells for the first, with X and Y, and two for the second. Row 4 is the first
    // row of the second export.
    ASSERT_EQ(s.rows.size(), 7u);
    EXPECT_EQ(s.rows[0].size(), 5u);
    EXPECT_EQ(s.rows[0][3].text, QStringLiteral("X"));
    EXPECT_EQ(s.rows[4].size(), 2u);
    EXPECT_EQ(s.rows[4][0].kind, CellKind::Number);
    EXPECT_EQ(s.rows[4][0].number, 1234.5);
    EXPECT_EQ(s.rows[2][1].kind, CellKind::Number); // "12.5" from text
    EXPECT_EQ(s.rows[3][1].kind, CellKind::Text);   // "" stays text
    EXPECT_EQ(s.rows[3][0].text, QStringLiteral("null"));
    const Workbook &book = wb->workbook;
    // The second export's code for place 0 reaches the header and the first export's names as
    // well, although those cells hold text.
    for (std::size_t r = 0; r < s.rows.size(); ++r)
        EXPECT_EQ(book.numberFormatOf(s.rows[r][0]), QStringLiteral("#,##0")) << r;
    // Place 1: the second export's column there is text, so the first's code stays on its rows.
    EXPECT_EQ(book.numberFormatOf(s.rows[1][1]), QStringLiteral("0.00"));
    EXPECT_EQ(book.numberFormatOf(s.rows[5][1]), QStringLiteral("General"));
    EXPECT_EQ(book.numberFormatOf(s.rows[1][2]), templateToExcelFormatCode(kDefaultDateTemplate, QString()).value());
    EXPECT_EQ(s.rows[1][2].kind, CellKind::DateSerial);
}

TEST(ExportWriter, SheetNamesAreValidAndRowsAreNeverLost)
{
    ExportRunFixture t;
    t.addColumn("s", "Sheet", ColumnType::text);
    for (const char *s :
         {"Data", "data", "a/b:c", "__[qv_deleted]__", "", "a very long sheet name that goes past the limit"})
        t.addRow({txt(s)});
    ExportSpec spec = exportOf("xlsx", "book", {"s"});
    spec.sheetName = QStringLiteral("=COLUMN(\"s\")");
    spec.sheetNameFormula = true;
    t.write(spec);
    const Workbook &book = t.workbooks.find(QStringLiteral("book"))->workbook;
    // Sheet names are compared without regard to case, so "data" gets a counter. Characters that a
    // sheet name may not hold become underscores, which also keeps a row's value from matching the
    // reserved name. An empty name becomes #ERROR, and the last one is cut to the 31 characters
    // that a sheet name may have.
    EXPECT_EQ(book.sheetNames(),
              (QStringList{kDeletedSheetName, QStringLiteral("Data"), QStringLiteral("data (2)"),
                           QStringLiteral("a_b_c"), QStringLiteral("___qv_deleted___"), QStringLiteral("#ERROR"),
                           QStringLiteral("a very long sheet name that goe")}));
    // Index 0 is the initial sheet and is passed over. Each other sheet has a header and the one
    // row that named it, so two names never share a sheet and no row is dropped.
    for (std::size_t i = 1; i < book.sheets.size(); ++i)
        EXPECT_EQ(book.sheets[i].rows.size(), 2u) << i;

    // Encoded, the initial sheet is gone and every other sheet reads back.
    const Workbook back = readXlsx(encodeWorkbookBytes(book));
    EXPECT_EQ(back.sheetNames(), book.sheetNames().mid(1));
}

TEST(ExportWriter, WorkbookRoundTripThroughTheReader)
{
    SalesTable t;
    t.addColumn("f", "Flag", ColumnType::text);
    // The values for the new column are appended to rows that already exist, so the column
    // description and the cells have to be added separately.
    const std::size_t flag = t.rows.appendColumn();
    for (std::size_t r = 0; r < t.rows.rowCount(); ++r)
        t.rows.setCell(r, flag, FormulaValue::boolean(true));
    // A third unmapped column, of a workbook's cells.
    t.unmapped << QStringLiteral("Z");
    const auto setExtra = [&t](std::size_t row, ExtraCell cell) {
        std::vector<ExtraCell> cells = t.rows.extraCells(row);
        // The rows start with two extra cells, for X and Y. Cutting to two before adding puts the
        // new cell at position 2, under the header Z.
        cells.resize(2);
        cells.push_back(std::move(cell));
        t.rows.setExtraCells(row, std::move(cells));
    };
    setExtra(0, workbookExtra(localDate("2023-05-06T07:08:09")));
    setExtra(1, workbookExtra(FormulaValue::boolean(false)));
    setExtra(2, workbookExtra(FormulaValue()));
    // The text mixes accents, an emoji, a line break and the characters that XML has to escape, as
    // each could be lost or changed on the way through the file.
    t.rows.setCell(2, 0, txt("ünï \xF0\x9F\x98\x80 <&> \"q\"\r\nline"));
    t.rows.setCell(1, 1, FormulaValue::real(std::numeric_limits<double>::quiet_NaN()));
    t.write(exportOf("xlsx", "book", {"n", "a", "d", "f"}), true);
    Workbook &book = t.workbooks.find(QStringLiteral("book"))->workbook;
    // The initial sheet is removed from the model before comparing, so that `sheets[0]` means the
    // same sheet here and in the workbook read back.
    ASSERT_TRUE(deleteSheet(book, kDeletedSheetName));

    const Workbook back = readXlsx(encodeWorkbookBytes(book));
    ASSERT_EQ(back.sheets.size(), 1u);
    const Sheet &s = back.sheets[0];
    EXPECT_EQ(s.name, QStringLiteral("Sheet1"));
    ASSERT_EQ(s.rowCount(), 4);
    const Sheet &orig = book.sheets[0];
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < orig.rows[r].size(); ++c) {
            const Cell &a = orig.rows[r][c];
            const Cell &b = s.at(qsizetype(r), qsizetype(c));
            // An empty text is written as a blank cell.
            const CellKind kind = a.kind == CellKind::Text && a.text.isEmpty() ? CellKind::Empty : a.kind;
            EXPECT_EQ(b.kind, kind) << r << "," << c;
            EXPECT_EQ(b.text, a.text) << r << "," << c;
            if (a.kind != CellKind::Text) {
                EXPECT_DOUBLE_EQ(b.number, a.number) << r << "," << c;
            }
            // A style number has a meaning only within its own workbook, so each cell's style is
            // turned into a format code by its own book before comparing.
            EXPECT_EQ(back.numberFormatOf(b), book.numberFormatOf(a)) << r << "," << c;
        }
    }
    // Table row 1 is sheet row 2. The NaN set above could not be stored as a number and comes back
    // as text.
    EXPECT_EQ(s.at(2, 1).text, QStringLiteral("NaN"));
    EXPECT_EQ(s.at(3, 6).kind, CellKind::Empty);
}

// A run's workbook is encoded from its tables' rows when it is saved, long after its exports ran:
// it holds the rows as each export saw them, and the same cells, styles and sheets as its model.
TEST(ExportWriter, AWorkbookIsEncodedFromTheRowsItsExportsSaw)
{
    SalesTable t;
    t.unmapped << QStringLiteral("Z");
    for (std::size_t r = 0; r < t.rows.rowCount(); ++r) {
        std::vector<ExtraCell> cells = t.rows.extraCells(r);
        cells.resize(2);
        cells.push_back(workbookExtra(r == 1 ? FormulaValue::real(0.25) : localDate("2023-05-06T07:08:09")));
        t.rows.setExtraCells(r, std::move(cells));
    }
    // The same kind of extra cell can be shown as a time, a date or both. Row 1 holds 0.25 shown
    // as a time and row 2 a date-time shown as a date, while row 0 is left alone and gets the full
    // format checked at the end.
    t.rows.setExtraShown(1, 2, ExtraShown::timeOfDay);
    t.rows.setExtraShown(2, 2, ExtraShown::date);
    // Rows split over two sheets by a formula, then a second export onto one of them with a style of
    // its own for place 1.
    ExportSpec split = exportOf("xlsx", "book", {"n", "a", "d"});
    split.sheetName = QStringLiteral("=IF(EQ(COLUMN(\"n\"), \"a,b\"), \"High\", \"Low\")");
    split.sheetNameFormula = true;
    // Only the first row's name is "a,b", so High gets one row and Low the other two.
    t.write(split, true);
    ExportSpec again = exportOf("xlsx", "book", {"n", "a"});
    again.sheetName = QStringLiteral("Low");
    again.configs[1].format = QStringLiteral("#,##0.0");
    // This export puts all three rows onto Low, below the two already there. With the header that
    // makes six, and table row 0 ends up at sheet row 3.
    t.write(again);
    ExportWorkbook &planned = *t.workbooks.book(QStringLiteral("book"));
    const QString before = t.rows.cell(0, 0).asText();
    // The table is changed and cut to a single row before anything is encoded. If the workbook
    // read the live table, it would show the new text and lack the other rows.
    t.rows.setCell(0, 0, txt("changed after the export"));
    t.rows.resizeRows(1);

    const Workbook direct = readXlsx(encodeExportWorkbook(planned));
    // A copy is taken so that deleting the initial sheet leaves the workbook in the map as it was.
    Workbook model = t.workbooks.find(QStringLiteral("book"))->workbook;
    ASSERT_TRUE(deleteSheet(model, kDeletedSheetName));
    const Workbook viaModel = readXlsx(encodeWorkbookBytes(model));
    EXPECT_EQ(direct.sheetNames(), (QStringList{QStringLiteral("High"), QStringLiteral("Low")}));
    ASSERT_EQ(viaModel.sheetNames(), direct.sheetNames());
    for (std::size_t k = 0; k < direct.sheets.size(); ++k) {
        const Sheet &a = direct.sheets[k];
        const Sheet &b = viaModel.sheets[k];
        // The sizes are asserted before the cells are compared, so a missing row is reported as
        // such and not as a long list of differing cells.
        ASSERT_EQ(a.rowCount(), b.rowCount()) << k;
        ASSERT_EQ(a.width(), b.width()) << k;
        for (qsizetype r = 0; r < a.rowCount(); ++r) {
            for (qsizetype c = 0; c < a.width(); ++c) {
                EXPECT_EQ(a.at(r, c).kind, b.at(r, c).kind) << k << ":" << r << "," << c;
                EXPECT_EQ(a.at(r, c).text, b.at(r, c).text) << k << ":" << r << "," << c;
                EXPECT_EQ(a.at(r, c).number, b.at(r, c).number) << k << ":" << r << "," << c;
                EXPECT_EQ(direct.numberFormatOf(a.at(r, c)), viaModel.numberFormatOf(b.at(r, c)))
                    << k << ":" << r << "," << c;
            }
        }
    }
    const Sheet &high = direct.sheets[0];
    const Sheet &low = direct.sheets[1];
    ASSERT_EQ(high.rowCount(), 2);
    EXPECT_EQ(high.at(1, 0).text, before);
    // Columns 0 to 2 are the mapped ones and X, Y and Z follow, so Z is at column 5.
    EXPECT_EQ(direct.numberFormatOf(high.at(1, 5)), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    ASSERT_EQ(low.rowCount(), 6);
    EXPECT_EQ(low.at(0, 5).text, QStringLiteral("Z"));
    EXPECT_EQ(direct.numberFormatOf(low.at(1, 5)), QStringLiteral("hh:mm:ss"));
    EXPECT_EQ(direct.numberFormatOf(low.at(2, 5)), QStringLiteral("yyyy-mm-dd"));
    // Place 1 of every row takes the second export's style, which came last.
    for (qsizetype r = 0; r < low.rowCount(); ++r)
        EXPECT_EQ(direct.numberFormatOf(low.at(r, 1)), QStringLiteral("#,##0.0")) << r;
    EXPECT_EQ(low.at(3, 0).text, before);
}

TEST(ExportWriter, WorkbookLimitsFailWithAMessage)
{
    Workbook book;
    Sheet sheet;
    sheet.name = QStringLiteral("S");
    // The text is one character over the limit and sits in the first cell, which is why the
    // message has to name A1.
    sheet.rows.push_back({Cell::makeText(QString(kMaxCellTextLength + 1, u'x'))});
    book.sheets.push_back(sheet);
    try {
        encodeWorkbookBytes(book);
        ADD_FAILURE() << "no failure";
    } catch (const ExportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("A1"))) << e.what();
    }
    // The long text is replaced by a plain number, so the length of the format code is now the one
    // limit broken.
    book.sheets[0].rows[0][0] = Cell::makeNumber(1, book.styleFor(QString(kMaxNumberFormatLength + 1, u'0')));
    EXPECT_THROW(encodeWorkbookBytes(book), ExportError);
    // Assigning empty rows also drops the cell with the long code, leaving just the row count, one
    // above the limit, to cause the failure.
    book.sheets[0].rows.assign(std::size_t(kMaxSheetRows + 1), {});
    EXPECT_THROW(encodeWorkbookBytes(book), ExportError);
}

namespace {

// The outputs of one file's rows whose column "id" is mapped and the rest kept unmapped.
struct UnmappedOutputs {
    QString csv;
    QString json;
    // This is read back from the encoded bytes, so its cells have the kinds that a reader of the
    // file would see.
    Workbook book;
};

// Runs one source through the import and then through the three formats, keeping what was not
// mapped. It relies on the order of the calls: CSV is output 0 and JSON output 1, while the
// workbook has to be fetched from the map.
UnmappedOutputs writeKeepingUnmapped(InputSource &source)
{
    PipelineInput input;
    input.columns = {col("id", ColumnType::text)};
    input.keepUnmapped = true;
    RuntimeRecord record;
    record.mapColumnConfig.set(QStringLiteral("id"), {true, 0, InvalidOp::stop});
    ExportRunFixture t;
    t.addColumn("id", "id", ColumnType::text);
    t.rows = source.toTableRows(input, record);
    // The headers are known only after `toTableRows` has filled the record, so this must follow
    // that call and come before the first export.
    t.unmapped = record.unmappedHeaders;
    t.write(exportOf("csv", "out", {"id"}), true);
    t.write(exportOf("json", "out", {"id"}), true);
    t.write(exportOf("xlsx", "out", {"id"}), true);
    Workbook &book = t.workbooks.find(QStringLiteral("out"))->workbook;
    EXPECT_TRUE(deleteSheet(book, kDeletedSheetName));
    return {t.bytesOf(0), t.bytesOf(1), readXlsx(encodeWorkbookBytes(book))};
}

} // namespace

TEST(ExportWriter, UnmappedWorkbookCellsKeepTheirKindInEveryOutput)
{
    auto wb = std::make_shared<Workbook>();
    const std::uint32_t day = wb->styleFor(QStringLiteral("d.m.yyyy"));
    const std::uint32_t stamp = wb->styleFor(QStringLiteral("d.m.yyyy h:mm"));
    const std::uint32_t time = wb->styleFor(QStringLiteral("h:mm:ss"));
    Cell whole = Cell::makeNumber(42);
    whole.integral = true;
    // The expected text for a date without a time is taken from `plainText` and used for both CSV
    // and JSON.
    const QString midnight = plainText(FormulaValue::dateTime(localMicros(2024, 1, 31)));
    struct Case {
        const char *header;
        Cell cell;
        XlsxValueKind kind;
        QString csv;
        // Null stands for the midnight text in quotes, which is known only at run time and cannot
        // be a literal here.
        const char *json;
    };
    // 2024-01-31 is serial 45322; 13:45 is 49500 seconds, 13:05:09 is 47109.
    const std::vector<Case> cases = {
        {"integer", whole, XlsxValueKind::integer, "42", "42"},
        {"real", Cell::makeNumber(2.5), XlsxValueKind::floating, "2.5", "2.5"},
        {"date", Cell::makeDateSerial(45322, day), XlsxValueKind::date, midnight,
         nullptr},
        {"date-time", Cell::makeDateSerial(45322 + 49500 / 86400.0, stamp), XlsxValueKind::dateTime,
         "2024-01-31 13:45:00.000", "\"2024-01-31 13:45:00.000\""},
        {"time", Cell::makeDateSerial(47109 / 86400.0, time), XlsxValueKind::timeOfDay, "13:05:09.000000",
         "\"13:05:09.000000\""},
        {"boolean", Cell::makeBoolean(true), XlsxValueKind::boolean, "true", "true"},
        {"text", Cell::makeText(QStringLiteral("00123")), XlsxValueKind::text, "00123", "\"00123\""},
    };
    Sheet sheet;
    sheet.name = QStringLiteral("S");
    sheet.rows = {{Cell::makeText(QStringLiteral("id"))}, {Cell::makeText(QStringLiteral("a"))}};
    // The expected CSV and JSON are built in the same loop as the sheet, so a new case extends the
    // input and both expectations together.
    QString csvHeader = QStringLiteral("id"), csvRow = QStringLiteral("a");
    QString json = QStringLiteral("[{\"id\":\"a\"");
    for (const Case &c : cases) {
        sheet.rows[0].push_back(Cell::makeText(QString::fromUtf8(c.header)));
        sheet.rows[1].push_back(c.cell);
        csvHeader += u',' + QString::fromUtf8(c.header);
        csvRow += u',' + c.csv;
        json += QStringLiteral(",\"%1\":%2")
                    .arg(QString::fromUtf8(c.header), c.json ? QString::fromUtf8(c.json) : u'"' + midnight + u'"');
    }
    wb->sheets.push_back(std::move(sheet));
    XlsxSource source(nullptr);
    source.setWorkbook(wb);
    source.applyLoadConfig({0, 0, true, QStringLiteral("S"), 100});

    const UnmappedOutputs out = writeKeepingUnmapped(source);
    EXPECT_EQ(out.csv, csvHeader + QStringLiteral("\r\n") + csvRow);
    EXPECT_EQ(out.json, json + QStringLiteral("}]"));
    ASSERT_EQ(out.book.sheets.size(), 1u);
    const Sheet &back = out.book.sheets[0];
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // Column 0 holds the mapped id, so case k is at column k + 1.
        const Cell &cell = back.at(1, qsizetype(k + 1));
        ASSERT_TRUE(cell.hasValue()) << cases[k].header;
        EXPECT_EQ(xlsxValueKind(cell, out.book), cases[k].kind) << cases[k].header;
        // Text has to match exactly, so "00123" keeps its zeros. Numbers are allowed 1e-9 because
        // times are fractions of a day; that is about 86 microseconds.
        if (cell.kind == CellKind::Text)
            EXPECT_EQ(cell.text, cases[k].cell.text) << cases[k].header;
        else
            EXPECT_NEAR(cell.number, cases[k].cell.number, 1e-9) << cases[k].header;
    }
}

TEST(ExportWriter, UnmappedCsvFieldsKeepTheirText)
{
    // Ids that read as numbers but are not ones, a number, an empty field and a quoted empty one,
    // and a row longer and one shorter than the header.
    CsvSource source = csv("id,zip,phone,big,n,e,q\n"
                           "a,00123,+4915112345678,12345678901234567890,123,,\"\"\n"
                           "b,1,2,3,-4.5,x,y,extra\n"
                           "c,9\n");
    const UnmappedOutputs out = writeKeepingUnmapped(source);
    // The short row is filled up to the header's seven fields, and the long one keeps its eighth.
    // An empty field and a quoted empty one look the same here.
    EXPECT_EQ(out.csv, QStringLiteral("id,zip,phone,big,n,e,q\r\n"
                                      "a,00123,+4915112345678,12345678901234567890,123,,\r\n"
                                      "b,1,2,3,-4.5,x,y,extra\r\n"
                                      "c,9,,,,,"));
    // JSON tells the two empty fields apart: the unquoted one is null, the quoted one an empty
    // string. Fields that the short row lacks are null, and the long row's extra field is left out
    // because it has no header to serve as its key.
    EXPECT_EQ(out.json, QStringLiteral(R"([{"id":"a","zip":"00123","phone":"+4915112345678",)"
                                       R"("big":"12345678901234567890","n":"123","e":null,"q":""},)"
                                       R"({"id":"b","zip":"1","phone":"2","big":"3","n":"-4.5","e":"x","q":"y"},)"
                                       R"({"id":"c","zip":"9","phone":null,"big":null,"n":null,"e":null,"q":null}])"));
    const Sheet &s = out.book.sheets.at(0);
    // The workbook makes a number only of text that survives the change. 00123 would lose its
    // zeros, the phone number its plus sign and the 20-digit id its last digits, so these stay
    // text, while 123 and -4.5 become numbers.
    const Cell &zip = s.at(1, 1);
    EXPECT_EQ(zip.kind, CellKind::Text);
    EXPECT_EQ(zip.text, QStringLiteral("00123"));
    EXPECT_EQ(s.at(1, 2).text, QStringLiteral("+4915112345678"));
    EXPECT_EQ(s.at(1, 3).text, QStringLiteral("12345678901234567890"));
    EXPECT_EQ(s.at(1, 4).kind, CellKind::Number);
    EXPECT_EQ(s.at(1, 4).number, 123);
    EXPECT_EQ(s.at(2, 4).number, -4.5);
    EXPECT_EQ(s.at(2, 7).text, QStringLiteral("extra"));
}

// An export whose frame ends mid-way (here on a failure, while runs are under way) hands the thread
// back at once: it neither waits for the runs it started nor runs them itself. The runs keep what
// they read until they end, the file's part among it, and let go of it then.
TEST(ExportWriter, AnExportThatEndsMidwayLeavesItsRunsToEndOnTheirOwn)
{
    QThreadPool &pool = export_writer_internal::textEncodingPool();
    const int threads = pool.maxThreadCount();
    // The pool outlives this test, so its thread count is put back even if the test leaves early.
    const auto restore = qScopeGuard([&pool, threads] { pool.setMaxThreadCount(threads); });
    // Two threads: three runs under way at a time, six runs for the file.
    pool.setMaxThreadCount(2);
    ExportRunFixture t;
    t.addColumn("n", "Name", ColumnType::text);
    for (int i = 0; i < 100000; ++i)
        t.addRow({FormulaValue::text(QStringLiteral("n%1").arg(i))});
    const QString parts = t.temp.filePath(QStringLiteral("data/.parts"));

    // Before the second run is awaited, both threads are taken, behind the runs already queued, so
    // the run started next waits; at the next look the frame ends by a failure.
    std::promise<void> release;
    // A shared future can be waited on by several tasks, each holding its own copy.
    const std::shared_future<void> released = release.get_future().share();
    bool held = false;
    const auto letGo = [&] {
        // Clearing the flag while reading it lets this be called twice. A second `set_value` on
        // the same promise would throw.
        if (std::exchange(held, false))
            release.set_value();
    };
    // This frees the blocked threads if another exception leaves the test. It is declared after
    // the promise and the flag, so it runs while both still exist.
    const auto guard = qScopeGuard(letGo);
    int looks = 0;
    // The table's last member is the question whether to stop, which the writer asks between runs.
    // Here it serves as a hook to act at a known moment: it answers false the first two times and
    // throws at the third.
    ExportTable table{t.columns, t.variables, t.rows, t.unmapped, [&] {
                          if (++looks == 2) {
                              held = true;
                              // One blocking task for each of the two threads leaves none free for
                              // the run that the writer starts next.
                              for (int k = 0; k < 2; ++k)
                                  pool.start([released] { released.wait(); });
                          }
                          if (looks == 3)
                              throw std::runtime_error("ended mid-way");
                          return false;
                      }};
    const QString dir = t.temp.path();
    try {
        awaitTask(writeExports(table, false, exportOf("csv", "big", {"n"}), t.workbooks,
                               [&t](const QString &name, const RunOutputPtr &out) { t.outputs.emplace_back(name, out); },
                               [dir]() -> QCoro::Task<QString> { co_return dir; }));
        ADD_FAILURE() << "the export did not end";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "ended mid-way");
    }
    // Exactly three looks mean that the writer asked nothing more once the exception had ended it.
    EXPECT_EQ(looks, 3);
    EXPECT_TRUE(t.outputs.empty());
    // The part file is still there because the waiting run holds it. Had the writer waited for
    // that run it would have hung, and had it run it itself the file would be gone.
    EXPECT_EQ(QDir(parts).entryList(QDir::Files).size(), 1) << "the held run was waited for or run here";

    // The threads must be released before the wait below, or the held run could not end and its
    // part would stay.
    letGo();
    // The runs end on other threads at no fixed time, so the folder is watched until it is empty
    // and not checked just once.
    EXPECT_TRUE(waitUntil([&] { return QDir(parts).entryList(QDir::Files).isEmpty(); }))
        << "the runs kept the file's part after they ended";
}

// A run cancelled while a large file is encoded: the runs not begun never start, and the writer
// reports no output of a file it did not finish.
TEST(ExportWriter, ACancelledExportStopsBetweenItsRunsAndReportsNothing)
{
    ExportRunFixture t;
    t.addColumn("n", "Name", ColumnType::text);
    for (int i = 0; i < 100000; ++i)
        t.addRow({FormulaValue::text(QStringLiteral("n%1").arg(i))});
    const QString dir = t.temp.path();
    for (const char *format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        int looks = 0;
        // The first look answers false, so the export begins; each later one answers true. The
        // count must therefore be 2: one look before the cancel and the one that saw it.
        ExportTable table{t.columns, t.variables, t.rows, t.unmapped, [&looks] { return ++looks > 1; }};
        awaitTask(writeExports(
            table, false, exportOf(format, "big", {"n"}), t.workbooks,
            [&t](const QString &name, const RunOutputPtr &out) { t.outputs.emplace_back(name, out); },
            [dir]() -> QCoro::Task<QString> { co_return dir; }));
        // Being cancelled is no error: the call returns normally, and the missing output is the
        // sign that the file was not finished.
        EXPECT_TRUE(t.outputs.empty());
        EXPECT_EQ(looks, 2) << "it went on looking after the cancel";
    }
}
