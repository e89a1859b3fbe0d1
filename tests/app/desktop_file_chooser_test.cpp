#include "support/await_task.h"
#include "support/fixture_files.h"
#include "support/late_fifo.h"
#include "tables/import/import_error.h"
#include "tables/ui/desktop_file_chooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Chooses `path` in the desktop dialog, as its Open button does.
std::optional<ChosenFile> choose(const QString &path)
{
    QWidget window;
    window.show();
    DesktopFileChooser chooser;
    auto task = chooser.chooseFile(&window, {QStringLiteral("csv")});
    auto *dialog = window.findChild<QFileDialog *>();
    if (!dialog) {
        ADD_FAILURE() << "no file dialog";
        return std::nullopt;
    }
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept();
    return test::awaitTask(std::move(task));
}

// The file dialog offers each extension in both letter cases, so "DATA.CSV" can be chosen.
TEST(DesktopFileChooser, TheFilterNamesEveryExtensionInBothCases)
{
    EXPECT_EQ(fileDialogFilter({QStringLiteral("csv"), QStringLiteral("xlsx")}),
              QStringLiteral("Files (*.csv *.CSV *.xlsx *.XLSX)"));
    EXPECT_EQ(fileDialogFilter({QStringLiteral("CSV")}), QStringLiteral("Files (*.csv *.CSV)"));
}

// The chosen file is read once from its stream, and from its start again through a reopened one,
// so that a run can give the file's content back and read it once more.
TEST(DesktopFileChooser, AChosenFileIsReadAgainThroughAReopenedStream)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    test::writeTestFile(path, "a\n1\n");
    std::optional<ChosenFile> chosen = choose(path);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, QStringLiteral("in.csv"));
    std::unique_ptr<ByteStream> again = chosen->stream->reopen();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test::awaitTask(chosen->stream->readAll()), QByteArray("a\n1\n"));
    EXPECT_THROW(test::awaitTask(chosen->stream->readAll()), ImportError);
    EXPECT_EQ(test::awaitTask(again->readAll()), QByteArray("a\n1\n"));
}

// The chosen file is read on a worker: the window goes on while a slow file (here a pipe whose
// bytes come only once the read was started) comes in.
TEST(DesktopFileChooser, TheChosenFileIsReadOffTheWindowsThread)
{
    QTemporaryDir dir;
    test::LateFifo fifo(dir.filePath(QStringLiteral("slow.csv")), "a\n1\n");
    if (!fifo.made())
        GTEST_SKIP() << "no named pipe can be made here";
    std::optional<ChosenFile> chosen = choose(fifo.path());
    ASSERT_TRUE(chosen);
    auto read = chosen->stream->readAll();
    fifo.release();
    EXPECT_EQ(test::awaitTask(std::move(read)), QByteArray("a\n1\n"));
    EXPECT_TRUE(fifo.wroteAfterRelease()) << "the read held the calling thread until the bytes came";
}

} // namespace
} // namespace qv
