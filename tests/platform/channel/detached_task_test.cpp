/*
 * Checks how failures of tasks nobody awaits come back to a test: an unannounced one fails it, an
 * announced one is counted, and an announced one that stays away fails it too.
 */
#include "platform/channel/detached_task.h"

#include "support/background_failures.h"
#include "support/event_loop.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace qv {
namespace {

// Fails after a turn of the event loop, as a task awaiting an answer does.
QCoro::Task<void> failLater(const char *why, bool *ran)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    *ran = true;
    // No suspension lies between setting the flag and this throw, so a waiter that sees the flag
    // knows the failure has already left the task.
    throw std::runtime_error(why);
}

TEST(DetachedTask, AnUnexpectedFailureFailsTheTestAndAnExpectedOneIsCounted)
{
    bool ran = false;
    EXPECT_NONFATAL_FAILURE(
        {
            runDetached(failLater("disk gone", &ran));
            test::waitUntil([&] { return ran; });
        },
        "unexpected background task failed: disk gone");

    ran = false;
    // A part of the message is enough: "refused" matches "write refused".
    test::ExpectBackgroundFailure expected(QStringLiteral("refused"));
    runDetached(failLater("write refused", &ran));
    ASSERT_TRUE(test::waitUntil([&] { return ran; }));
    EXPECT_EQ(expected.seen(), 1);
}

TEST(DetachedTask, AnExpectationNeverMetFails)
{
    EXPECT_NONFATAL_FAILURE({ test::ExpectBackgroundFailure expected(QStringLiteral("never")); },
                            "no background failure holding \"never\" was seen");
}

} // namespace
} // namespace qv
