#include "app/app_main.h"
#include "app/home_page.h"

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
        test::awaitTask(appMain(platform.messenger(), &root, QStringLiteral("/")));
        EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/data"))) << stagingExists;
        EXPECT_TRUE(QFileInfo::exists(temp.path())) << stagingExists;
        EXPECT_NE(root.findChild<HomePage *>(), nullptr) << stagingExists;
    }
}

TEST(AppMain, ShowsWhyItCouldNotStart)
{
    test::FakePlatform platform;
    platform.failing.insert(QStringLiteral("paths/getTemporaryDirectory"));
    QWidget root;
    test::awaitTask(appMain(platform.messenger(), &root, QStringLiteral("/")));
    const auto *failure = root.findChild<QLabel *>(QStringLiteral("startFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->text().contains(QStringLiteral("failing on purpose"))) << failure->text().toStdString();
    EXPECT_EQ(root.findChild<HomePage *>(), nullptr);
}

} // namespace
} // namespace qv
