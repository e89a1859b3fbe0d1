// Workbooks written by the export writer, converted to CSV by LibreOffice: every cell shows what our
// own format-code renderer makes of its value and number format, and dates open as the days written.
#include "core/format/format_renderer.h"
#include "tables/xlsx/xlsx_writer.h"

#include "support/export_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace qv;
using namespace qv::test;

namespace {

// The lines of the first sheet of the workbook at `path` as LibreOffice shows its cells, through a
// profile of its own in `temp`. Without filter options the CSV filter writes raw numbers; "as shown"
// (the ninth option) makes it write each cell's text as its number format renders it. Separator ",",
// quote '"', UTF-8 (76).
QStringList shownByLibreOffice(const QString &soffice, const QTemporaryDir &temp, const QString &path)
{
    const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // grouping "," and point "."
    p.setProcessEnvironment(env);
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + temp.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                      QStringLiteral("--outdir"), temp.path(), path});
    EXPECT_TRUE(p.waitForFinished(180000));
    QFile csv(temp.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".csv")));
    EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The workbook the fixture's export named `name` made, as the run saves it: into the fixture's
// folder, without the sheet the writer starts every workbook with.
QString savedWorkbook(ExportRunFixture &t, const QString &name)
{
    Workbook &book = t.workbooks.find(name)->workbook;
    deleteSheet(book, kDeletedSheetName);
    const QString path = t.temp.filePath(name + QStringLiteral(".xlsx"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeWorkbookBytes(book));
    return path;
}

} // namespace

TEST(ExportLibreOffice, CellsShowAsTheirNumberFormatsSay)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";

    ExportRunFixture t;
    t.addColumn("n", "Name", ColumnType::text);
    t.addColumn("m", "Money", ColumnType::number, "#,##0.00");
    t.addColumn("p", "Share", ColumnType::number, "0.0%");
    t.addColumn("d", "Day", ColumnType::date, "{::dd}.{::MM}.{::yyyy} {::HH}:{::mm}");
    t.addColumn("c", "Clock", ColumnType::date, "{::h}:{::mm} {::a}");
    t.addRow({txt("plain"), FormulaValue::real(1234.5), FormulaValue::real(0.256), localDate("2024-01-31T13:45:07"),
              localDate("2024-01-31T13:45:07")});
    t.addRow({txt("a,b"), txt("-0.125"), FormulaValue::integer(-2), localDate("1999-12-31T23:59:00"),
              localDate("1999-12-31T00:05:00")});
    t.addRow({txt("x"), FormulaValue::real(-9876543.215), txt("0.0004"), localDate("1900-03-01T12:00:00"),
              localDate("2000-02-29T12:30:00")});
    ExportSpec spec = exportOf("xlsx", "book", {"n", "m", "p", "d", "c"});
    t.write(spec);
    const QString path = savedWorkbook(t, QStringLiteral("book"));
    const Workbook &book = t.workbooks.find(QStringLiteral("book"))->workbook;

    const QStringList lines = shownByLibreOffice(soffice, t.temp, path);

    const Sheet &sheet = book.sheets[0];
    ASSERT_EQ(lines.size(), qsizetype(sheet.rows.size()));
    const auto csvField = [](const QString &text) { return text.contains(u',') ? u'"' + text + u'"' : text; };
    for (std::size_t r = 1; r < sheet.rows.size(); ++r) {
        QStringList expected;
        for (const Cell &cell : sheet.rows[r]) {
            if (cell.kind == CellKind::Text) {
                expected << csvField(cell.text);
                continue;
            }
            const CellType type = cell.kind == CellKind::DateSerial ? CellType::date : CellType::number;
            const FormatResult shown =
                formatWithFormatCode(FormatValue::ofReal(cell.number), book.numberFormatOf(cell), type);
            ASSERT_TRUE(shown.ok()) << r;
            expected << csvField(shown.text);
        }
        EXPECT_EQ(lines[qsizetype(r)].trimmed(), expected.join(u',')) << r;
    }
}

// LibreOffice counts every serial from 1899-12-30, so the days before 1900 and those from 1900-03-01
// on open as written. January and February 1900 are where its count and the spreadsheets' part (it
// opens them one day early), and 1899-12-31 has no serial of its own (0 is 1899-12-30, 1 is
// 1900-01-01): those are left out.
TEST(ExportLibreOffice, DaysBefore1900AndFromMarch1900OpenAsWritten)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";

    ExportRunFixture t;
    t.addColumn("d", "Day", ColumnType::date, "{::yyyy}-{::MM}-{::dd} {::HH}:{::mm}:{::ss}");
    QStringList written{QStringLiteral("Day")};
    const auto add = [&](const QDate &d) {
        const bool timed = d.day() % 3 == 0;
        written << d.toString(Qt::ISODate) + (timed ? QStringLiteral(" 10:20:30") : QStringLiteral(" 00:00:00"));
        const QString iso = d.toString(Qt::ISODate) + (timed ? QStringLiteral("T10:20:30") : QStringLiteral("T00:00:00"));
        t.addRow({localDate(iso.toUtf8().constData())});
    };
    for (QDate day(1800, 1, 1); day <= QDate(1899, 12, 30); day = day.addDays(1))
        add(day);
    for (QDate day(1900, 3, 1); day <= QDate(1900, 3, 31); day = day.addDays(1))
        add(day);
    add(QDate(2024, 1, 31));
    t.write(exportOf("xlsx", "days", {"d"}));
    const QString path = savedWorkbook(t, QStringLiteral("days"));
    QStringList lines = shownByLibreOffice(soffice, t.temp, path);
    for (QString &line : lines)
        line = line.trimmed();
    EXPECT_EQ(lines, written);
}
