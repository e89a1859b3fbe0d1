#include "app/app_main.h"

#include "support/await_task.h"
#include "support/fake_platform.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AppMain, ClearsTheStagingFolderAndFillsTheRootView)
{
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("data/run")));
    QFile staged(temp.path() + QStringLiteral("/data/run/out.csv"));
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.close();

    for (const bool stagingExists : {true, false}) {
        test::FakePlatform platform;
        platform.temporaryDirectory = temp.path();
        QWidget root;
        test::awaitTask(appMain(platform.messenger(), &root));
        EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/data"))) << stagingExists;
        EXPECT_TRUE(QFileInfo::exists(temp.path())) << stagingExists;
        EXPECT_NE(root.findChild<QWidget *>(QStringLiteral("emptyPage")), nullptr) << stagingExists;
        EXPECT_EQ(platform.calls, QStringList{QStringLiteral("paths/getTemporaryDirectory")});
    }
}

TEST(AppMain, ShowsWhyItCouldNotStart)
{
    test::FakePlatform platform;
    platform.failing.insert(QStringLiteral("paths/getTemporaryDirectory"));
    QWidget root;
    test::awaitTask(appMain(platform.messenger(), &root));
    const auto *failure = root.findChild<QLabel *>(QStringLiteral("startFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->text().contains(QStringLiteral("failing on purpose"))) << failure->text().toStdString();
    EXPECT_EQ(root.findChild<QWidget *>(QStringLiteral("emptyPage")), nullptr);
}

} // namespace
} // namespace qv
