#include "tables/ui/folder_save.h"

#include "platform/channel/detached_task.h"
#include "support/await_task.h"
#include "support/late_fifo.h"
#include "support/print_qstring.h"
#include "support/small_disk.h"
#include "support/widget_test_helpers.h"
#include "ui/common/navigation/navigator.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace qv {
namespace {

class FolderSaveTest : public test::NavigatorFixture {
protected:
    // The message of the error dialog on top, or "" when none is there.
    QString errorShown() const
    {
        QWidget *top = nav->topRoute() ? nav->topRoute()->content() : nullptr;
        auto *label = top ? top->findChild<QLabel *>(QStringLiteral("errorMessage")) : nullptr;
        return label ? label->text() : QString();
    }

    void closeError() { nav->topRoute()->content()->findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click(); }

    QTemporaryDir dir;
};

// A large output takes a while to copy: the copy runs on a worker, so the window goes on meanwhile.
// The staged file here is a pipe whose bytes come only once the save was started.
TEST_F(FolderSaveTest, TheCopyRunsOffTheWindowsThread)
{
    test::LateFifo staged(dir.filePath(QStringLiteral("staged.csv")), "a,b\r\n1,2\r\n");
    if (!staged.made())
        GTEST_SKIP() << "no named pipe can be made here";
    auto save = saveFileIntoFolder(root, staged.path(), dir.path(), QStringLiteral("result.csv"));
    staged.release();
    EXPECT_EQ(test::awaitTask(std::move(save)), FolderSaveResult::saved);
    EXPECT_TRUE(staged.wroteAfterRelease()) << "the copy held the calling thread until the bytes came";
    QFile saved(dir.filePath(QStringLiteral("result.csv")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("a,b\r\n1,2\r\n"));
}

// On a device without room, or with room for part of the file, the failure says the disk is full,
// whether the write, the flush of the last bytes or the rename meets it, and no file is left.
TEST_F(FolderSaveTest, AFullDiskIsNamedAndLeavesNoFile)
{
    const test::SmallDisk disk(64);
    if (disk.path().isEmpty())
        GTEST_SKIP() << "no small file system can be mounted here";
    const struct {
        qint64 room;
        qsizetype size;
    } cases[] = {{0, 100}, {4096, 6000}, {8192, 40000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.room << " " << c.size);
        disk.fill(c.room);
        std::optional<FolderSaveResult> result;
        runDetached([](QWidget *context, QByteArray bytes, QString folder,
                       std::optional<FolderSaveResult> *out) -> QCoro::Task<void> {
            *out = co_await saveBytesIntoFolder(context, bytes, folder, QStringLiteral("out.csv"));
        }(root, QByteArray(c.size, 'x'), disk.path(), &result));
        ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
        EXPECT_EQ(errorShown(), QStringLiteral("\"%1/out.csv\" could not be saved: The disk is full.").arg(disk.path()));
        closeError();
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, FolderSaveResult::failed);
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
        disk.unfill();
    }
}

// A name that is not one path component would write elsewhere than the folder: it is refused with
// the error dialog, and nothing is written.
TEST_F(FolderSaveTest, ANameThatIsNoFileNameIsRefused)
{
    const QString folder = dir.filePath(QStringLiteral("in/folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"", ".", "..", "../up.csv", "sub/in.csv", "..\\up.csv"}) {
        SCOPED_TRACE(name);
        std::optional<FolderSaveResult> result;
        runDetached([](QWidget *context, QString folder, QString name,
                       std::optional<FolderSaveResult> *out) -> QCoro::Task<void> {
            *out = co_await saveBytesIntoFolder(context, "bytes", folder, name);
        }(root, folder, QString::fromUtf8(name), &result));
        ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
        EXPECT_EQ(errorShown(), QStringLiteral("\"%1\" could not be saved: the name is not a file name.").arg(name));
        closeError();
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, FolderSaveResult::failed);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("in"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"folder"});
}

} // namespace
} // namespace qv
