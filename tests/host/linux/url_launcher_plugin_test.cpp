/*
 * Passes addresses through the launcher's client to the plug-in, whose opener is replaced by a
 * function so that no browser starts. Two kinds of failure are kept apart: an address the plug-in
 * refuses raises a PlatformException and never reaches the opener, while an opener that declines
 * gives the plain result false.
 */
#include "host/linux/url_launcher_plugin.h"

#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/platform_exception.h"
#include "platform/clients/url_launcher_client.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(UrlLauncherPlugin, OpensOnlyWebAddresses)
{
    struct Case {
        const char *url;
        bool opened;
    };
    const Case cases[] = {
        {"https://quorvellan.example/app", true},
        {"http://quorvellan.example/tutorials/", true},
        {"HTTPS://QUORVELLAN.EXAMPLE/release/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@quorvellan.example", false},
        {"https://", false},
        {"/relative/path", false},
        {"", false},
    };
    for (const Case &c : cases) {
        LocalBinaryMessenger messenger;
        QList<QUrl> opened;
        UrlLauncherPlugin plugin(messenger, [&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        const QUrl url(QString::fromLatin1(c.url));
        if (c.opened) {
            EXPECT_TRUE(test::awaitTask(UrlLauncherClient(messenger).launch(url))) << c.url;
            // Comparing the whole list shows that the opener ran exactly once, with the address
            // unchanged.
            EXPECT_EQ(opened, QList<QUrl>{url}) << c.url;
        } else {
            try {
                test::awaitTask(UrlLauncherClient(messenger).launch(url));
                ADD_FAILURE() << c.url << " was opened";
            } catch (const PlatformException &e) {
                EXPECT_EQ(e.code(), QStringLiteral("invalid-url")) << c.url;
            }
            EXPECT_TRUE(opened.isEmpty()) << c.url;
        }
    }
}

TEST(UrlLauncherPlugin, ReportsABrowserThatDidNotTakeTheAddress)
{
    LocalBinaryMessenger messenger;
    UrlLauncherPlugin plugin(messenger, [](const QUrl &) { return false; });
    EXPECT_FALSE(
        test::awaitTask(UrlLauncherClient(messenger).launch(QUrl(QStringLiteral("https://quorvellan.example")))));
}

} // namespace
} // namespace qv
