#include "runtime/ui/output_saving.h"

#include "support/await_task.h"
#include "support/late_fifo.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace qv {
namespace {

// A large output takes a while to copy: the copy runs on a worker, so the window goes on meanwhile.
// The staged file here is a pipe whose bytes come only once the save was started.
TEST(OutputSaving, TheCopyRunsOffTheWindowsThread)
{
    QTemporaryDir dir;
    test::LateFifo staged(dir.filePath(QStringLiteral("staged.csv")), "a,b\r\n1,2\r\n");
    if (!staged.made())
        GTEST_SKIP() << "no named pipe can be made here";
    QWidget window;
    auto save = saveOutputCopy(&window, staged.path(), dir.path(), QStringLiteral("result.csv"));
    staged.release();
    EXPECT_EQ(test::awaitTask(std::move(save)), OutputSaveResult::saved);
    EXPECT_TRUE(staged.wroteAfterRelease()) << "the copy held the calling thread until the bytes came";
    QFile saved(dir.filePath(QStringLiteral("result.csv")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("a,b\r\n1,2\r\n"));
}

} // namespace
} // namespace qv
