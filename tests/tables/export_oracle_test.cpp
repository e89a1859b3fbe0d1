// A workbook written by the export writer, converted to CSV by LibreOffice: every cell shows what
// our own format-code renderer makes of its value and number format.
#include "tables/format_renderer.h"
#include "tables/xlsx_writer.h"

#include "export_test_support.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace qv;
using namespace qv::test;

TEST(ExportLibreOffice, CellsShowAsTheirNumberFormatsSay)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";

    ExportRunFixture t;
    t.addColumn("n", "Name", ColumnType::text);
    t.addColumn("m", "Money", ColumnType::number, "#,##0.00");
    t.addColumn("d", "Day", ColumnType::date, "{::dd}.{::MM}.{::yyyy} {::HH}:{::mm}");
    // 1234.5 under #,##0.00 shows as 1,234.50, so this row needs CSV quotes around the amount; the
    // next row needs them around the name.
    t.addRow({txt("plain"), FormulaValue::real(1234.5), localDate("2024-01-31T13:45:07")});
    t.addRow({txt("a,b"), txt("-0.125"), localDate("1999-12-31T23:59:00")});
    ExportSpec spec = exportOf("xlsx", "book", {"n", "m", "d"});
    t.write(spec);
    Workbook &book = t.workbooks.find(QStringLiteral("book"))->workbook;
    deleteSheet(book, kDeletedSheetName);
    const QString path = t.temp.filePath(QStringLiteral("book.xlsx"));
    {
        // The inner scope closes the file, which flushes it to disk before LibreOffice opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeWorkbookBytes(book));
    }

    QProcess p;
    // A profile inside the temporary directory keeps the conversion apart from a LibreOffice the
    // user already has open, which could otherwise take over the request.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + t.temp.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                      QStringLiteral("--outdir"), t.temp.path(), path});
    // The limit is two minutes, in milliseconds; the wait also returns false when the process
    // never started.
    ASSERT_TRUE(p.waitForFinished(120000));
    QFile csv(t.temp.filePath(QStringLiteral("book.csv")));
    // LibreOffice names its output after the input, so book.xlsx becomes book.csv. A failed
    // conversion shows up here as a file that can't be opened, hence the process's error output in
    // the message.
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);

    const Sheet &sheet = book.sheets[0];
    ASSERT_EQ(lines.size(), qsizetype(sheet.rows.size()));
    // Row 0 is the heading: it counts towards the number of lines compared above, but has no
    // number formats to check.
    for (std::size_t r = 1; r < sheet.rows.size(); ++r) {
        const std::vector<Cell> &row = sheet.rows[r];
        const QString money = formatWithFormatCode(FormatValue::ofReal(row[1].number), book.numberFormatOf(row[1]),
                                                   CellType::number).text;
        const QString day = formatWithFormatCode(FormatValue::ofReal(row[2].number), book.numberFormatOf(row[2]),
                                                 CellType::date).text;
        // Fields are quoted only when they hold a comma, as in "a,b"; the date format has none, so
        // the day is appended bare.
        const QString name = row[0].text.contains(u',') ? u'"' + row[0].text + u'"' : row[0].text;
        const QString expected = name + u',' + (money.contains(u',') ? u'"' + money + u'"' : money) + u',' + day;
        // Lines were split at the line feed alone, so trimming drops a carriage return that may be
        // left at the end.
        EXPECT_EQ(lines[qsizetype(r)].trimmed(), expected) << r;
    }
}
