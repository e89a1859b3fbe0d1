/*
 * Opens web pages and checks reachability through the clients in ScreenLinks. openSharePage puts
 * the configured share host before the path and passes the result to openWebAddress. Exceptions
 * are caught here, so callers can run these tasks detached.
 */
#include "services/ui/screen_links.h"

#include "platform/clients/connectivity_client.h"
#include "platform/clients/url_launcher_client.h"
#include "services/hosts.h"
#include "services/service_ui.h"

#include <QUrl>

namespace qv {

QCoro::Task<void> openWebAddress(const ScreenLinks &links, QString address)
{
    // The links come by reference, so the pointer is copied before the first wait and keeps the
    // client alive during the launch.
    const std::shared_ptr<const UrlLauncherClient> launcher = links.launcher;
    if (!launcher)
        co_return;
    try {
        co_await launcher->launch(QUrl(address));
    } catch (const std::exception &) {
        printServiceLine(QStringLiteral("The web page could not be opened."));
    }
}

QCoro::Task<void> openSharePage(const ScreenLinks &links, QString path)
{
    QString base;
    try {
        // Reading the hosts can throw, in which case no address is built.
        base = hosts().shareUrl;
    } catch (const std::exception &) {
        printServiceLine(QStringLiteral("The share host is not usable."));
        co_return;
    }
    co_await openWebAddress(links, base + path);
}

QCoro::Task<bool> internetReachable(const ScreenLinks &links)
{
    const std::shared_ptr<const ConnectivityClient> connectivity = links.connectivity;
    if (!connectivity)
        co_return true;
    try {
        co_return co_await connectivity->isInternetReachable();
    } catch (const std::exception &) {
        co_return true;
    }
}

} // namespace qv
