#include <QFileInfo>

#include <gtest/gtest.h>

// The conformance suites live beside the checkout; tests that read them skip when they are absent.
TEST(Build, ConformanceDirectoryIsConfigured)
{
    const QString dir = QStringLiteral(QV_CONFORMANCE_DIR);
    ASSERT_FALSE(dir.isEmpty());
    if (!QFileInfo(dir).isDir())
        GTEST_SKIP() << "conformance suites not found at " << dir.toStdString();
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/jsonpath/cts.json")).isFile());
}
