#include "support/background_failures.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

// Every test binary runs inside a QApplication on the offscreen platform, so widget tests and
// coroutine tests that need an event loop share one main. A background task that fails unexpectedly
// fails the test that is running.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    qv::test::watchBackgroundFailures();
    return RUN_ALL_TESTS();
}
