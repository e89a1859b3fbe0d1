/*
 * Checks that a file read through an awaitable byte stream arrives complete and in order, both in
 * tiny chunks and at a size of many megabytes. A stream gives its content once, and a second read
 * or a file that can't be opened ends in an ImportError.
 */
#include "support/import_test_support.h"
#include "tables/file_byte_stream.h"
#include "tables/import/import_error.h"

#include <QFile>
#include <QTemporaryDir>

namespace qv::test {
namespace {

TEST(FileByteStream, ReadsTheWholeFileInChunksOnceAndNamesAFileItCannotOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sales.csv"));
    const QByteArray bytes = "a,b\n1,2\n3,4\n"; // three chunks of 5 bytes, the last one short
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    FileByteStream stream(path, 5);
    EXPECT_EQ(runTask(stream.readAll()), bytes);
    EXPECT_THROW(runTask(stream.readAll()), ImportError) << "readable once";

    // Creating the stream sits outside the try block, so a missing file must surface on reading,
    // not on construction.
    FileByteStream missing(dir.filePath(QStringLiteral("gone.csv")));
    try {
        runTask(missing.readAll());
        FAIL() << "a missing file reads";
    } catch (const ImportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("gone.csv"))) << e.message().toStdString();
    }
}

// A large file is read by stretches on several threads: every byte lands in its place, the last
// stretch short.
TEST(FileByteStream, ALargeFileIsReadWholeAndInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.csv"));
    QByteArray bytes((qsizetype(65) << 20) + 12345, Qt::Uninitialized);
    // The i / 4099 term shifts the letters by one every 4099 bytes; without it they would repeat
    // every 26 bytes, and a misplaced stretch could go unnoticed.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + (i * 7 + i / 4099) % 26);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();

    FileByteStream stream(path);
    const QByteArray read = runTask(stream.readAll());
    ASSERT_EQ(read.size(), bytes.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing some 65 MiB of text.
    EXPECT_TRUE(read == bytes);
}

} // namespace
} // namespace qv::test
