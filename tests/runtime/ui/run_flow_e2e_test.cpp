// A run from a pipeline card to saved files, in the real program under its own X display, driven
// only by real clicks and keystrokes: the file dialog, the wizard's pages, the run dialog, the
// viewer of each output and "Save all".
#include "support/e2e/e2e_steps.h"
#include "support/fixture_files.h"
#include "tables/xlsx/xlsx_reader.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using qv::test::byName;
using qv::test::byText;
using qv::test::byTextContaining;
using qv::test::E2eApp;

const QString kPipelineId = QStringLiteral("flow01");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The preferences file is replaced whole on every write (a new file renamed over the old one), so
// a new inode number is a new write.
quint64 inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// Every staging folder ("data") under the host's temporary folder.
QStringList stagingFolders(const QString &temp)
{
    QStringList found;
    QDirIterator it(temp, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (QFileInfo(dir).fileName() == QLatin1String("data"))
            found << dir;
    }
    return found;
}

// The cells of a sheet as texts: numbers as written, dates as yyyy-mm-dd.
std::vector<std::vector<QString>> sheetTexts(const qv::Workbook &book, const QString &name)
{
    std::vector<std::vector<QString>> rows;
    const qv::Sheet *sheet = book.sheet(name);
    if (!sheet)
        return rows;
    for (const auto &row : sheet->rows) {
        std::vector<QString> texts;
        for (const qv::Cell &cell : row) {
            switch (cell.kind) {
            case qv::CellKind::Text: texts.push_back(cell.text); break;
            case qv::CellKind::Number: texts.push_back(QString::number(cell.number)); break;
            case qv::CellKind::DateSerial:
                texts.push_back(QDate(1899, 12, 30).addDays(qint64(cell.number)).toString(Qt::ISODate));
                break;
            default: texts.push_back(QString()); break;
            }
        }
        rows.push_back(texts);
    }
    return rows;
}

// Text, number and date columns; a number variable "min"; a filter kept as the table "big" and
// saved as saved.csv; a group of the main table; book.xlsx with the sheets "Big" and "Summary".
TEST(RunFlowE2E, AFileRunsThroughTheWizardToSavedFiles)
{
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;

    // The pipeline is in the local store before the start, as the store keeps it.
    QJsonObject preferences;
    preferences.insert(QStringLiteral("ids"), QJsonArray{kPipelineId});
    preferences.insert(kPipelineId,
                       QString::fromUtf8(qv::test::readFixture(QStringLiteral("runtime/ui/fixtures/run_flow/pipeline.json"))));
    ASSERT_TRUE(qv::test::writeTestFile(app.preferencesPath(), QJsonDocument(preferences).toJson()));
    const QString input = app.homeDir() + QStringLiteral("/orders.csv");
    ASSERT_TRUE(qv::test::writeTestFile(input, qv::test::readFixture(QStringLiteral("runtime/ui/fixtures/run_flow/orders.csv"))));
    const QString folder = app.homeDir() + QStringLiteral("/saved");
    ASSERT_TRUE(QDir().mkpath(folder));

    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.resizeWindow(800, 900));
    ASSERT_TRUE(qv::test::runWithLocalFile(app, QStringLiteral("orders"), input));

    // Each Next saves the run record once.
    const QString prefs = app.preferencesPath();
    const auto nextSaves = [&](const char *page) -> testing::AssertionResult {
        const quint64 before = inodeOf(prefs);
        if (testing::AssertionResult r = app.click(byName(QStringLiteral("saveButton"))); !r)
            return r << " on " << page;
        return app.waitUntil(std::string("the record saved on ") + page, [&] { return inodeOf(prefs) != before; });
    };
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("FileRunSetupPage"))));
    app.screenshot("data-range");
    ASSERT_TRUE(nextSaves("the data range"));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("ColumnMatchingPage"))));
    app.screenshot("column-matching");
    ASSERT_TRUE(nextSaves("the column matching"));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("VariableInputPage"))));
    ASSERT_TRUE(app.fillField(byName(QStringLiteral("variable_min")), QStringLiteral("3")));
    app.screenshot("variables");
    ASSERT_TRUE(nextSaves("the variables"));
    const QJsonObject record = QJsonDocument::fromJson(
                                   app.preferences().value(QStringLiteral("runtime-") + kPipelineId).toString().toUtf8())
                                   .object();
    EXPECT_TRUE(QJsonDocument(record).toJson().contains("\"3\"")) << QJsonDocument(record).toJson().toStdString();

    // The run: nothing staged before Start.
    ASSERT_TRUE(app.click(byName(QStringLiteral("startButton"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("nextButton")), E2eApp::kWaitMs * 2));
    app.screenshot("run-complete");
    ASSERT_TRUE(app.click(byName(QStringLiteral("nextButton"))));
    ASSERT_TRUE(app.waitFor(byText(QStringLiteral("saved.csv"))));
    ASSERT_TRUE(app.waitFor(byText(QStringLiteral("book.xlsx"))));
    app.screenshot("run-outputs");

    // The CSV: its header and its three rows.
    ASSERT_TRUE(app.click(byName(QStringLiteral("viewOutput0"))));
    ASSERT_TRUE(app.waitFor(byTextContaining(QStringLiteral("Results: 3 rows, columns Name, Qty"))));
    app.screenshot("view-csv");
    ASSERT_TRUE(app.click(byName(QStringLiteral("saveButton")).withText(QStringLiteral("Done"))));
    ASSERT_TRUE(app.waitGone(byName(QStringLiteral("result_table"))));

    // The workbook: its sheets offered, "Big" shown.
    ASSERT_TRUE(app.click(byName(QStringLiteral("viewOutput1"))));
    ASSERT_TRUE(app.waitFor(byName(QStringLiteral("sheet_choice"))));
    app.screenshot("sheet-choice");
    ASSERT_TRUE(app.click(byText(QStringLiteral("Big"))));
    ASSERT_TRUE(app.waitFor(byTextContaining(QStringLiteral("Results: 3 rows, columns Name, Qty, Day"))));
    app.screenshot("view-xlsx");
    ASSERT_TRUE(app.click(byName(QStringLiteral("saveButton")).withText(QStringLiteral("Done"))));
    ASSERT_TRUE(app.waitGone(byName(QStringLiteral("result_table"))));

    // Save all into a typed folder: the copies come from the staging folder.
    ASSERT_TRUE(app.click(byName(QStringLiteral("saveAllButton"))));
    ASSERT_TRUE(app.fillField(byName(QStringLiteral("fileNameEdit")), folder));
    app.screenshot("folder-dialog");
    ASSERT_TRUE(app.pressKey(QStringLiteral("Return")));
    ASSERT_TRUE(app.waitUntil("both files saved", [&] {
        return QFile::exists(folder + QStringLiteral("/saved.csv")) && QFile::exists(folder + QStringLiteral("/book.xlsx"));
    }));
    EXPECT_FALSE(stagingFolders(app.tempDir()).isEmpty()) << "staged while the dialog is open";
    app.screenshot("saved");
    ASSERT_TRUE(app.click(byName(QStringLiteral("doneButton"))));
    ASSERT_TRUE(app.waitGone(byName(QStringLiteral("runDialog"))));
    ASSERT_TRUE(app.waitUntil("the staging folder removed", [&] { return stagingFolders(app.tempDir()).isEmpty(); }));
    app.screenshot("done");
    ASSERT_EQ(app.closeWindow(), 0) << app.output();

    EXPECT_EQ(readAll(folder + QStringLiteral("/saved.csv")), QByteArray("Name,Qty\r\nann,5\r\ncid,7\r\nbob,3\r\n"));
    const qv::Workbook book = qv::readXlsx(readAll(folder + QStringLiteral("/book.xlsx")));
    EXPECT_EQ(book.sheetNames(), (QStringList{QStringLiteral("Big"), QStringLiteral("Summary")}));
    using Rows = std::vector<std::vector<QString>>;
    EXPECT_EQ(sheetTexts(book, QStringLiteral("Big")), (Rows{{"Name", "Qty", "Day"},
                                                             {"ann", "5", "2024-03-01"},
                                                             {"cid", "7", "2024-04-10"},
                                                             {"bob", "3", "2024-05-05"}}));
    EXPECT_EQ(sheetTexts(book, QStringLiteral("Summary")),
              (Rows{{"Name", "orders", "total"}, {"ann", "2", "7"}, {"bob", "2", "4"}, {"cid", "1", "7"}}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary copy left";
    const QString printed = app.outputText();
    EXPECT_FALSE(printed.contains(QStringLiteral("run failed"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("could not delete"))) << printed.toStdString();
}

} // namespace
