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

    FileByteStream missing(dir.filePath(QStringLiteral("gone.csv")));
    try {
        runTask(missing.readAll());
        FAIL() << "a missing file reads";
    } catch (const ImportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("gone.csv"))) << e.message().toStdString();
    }
}

} // namespace
} // namespace qv::test
