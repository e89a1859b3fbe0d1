#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class ConnectivityClient;
class UrlLauncherClient;

// The platform services the account and sharing screens reach beyond the session: the external
// browser and the internet reachability check. Either may be null (nothing is opened; the internet
// counts as reachable).
struct ScreenLinks {
    std::shared_ptr<const UrlLauncherClient> launcher;
    std::shared_ptr<const ConnectivityClient> connectivity;
};

// Opens the share host's page at `path` ("/tutorials/") in the external browser; a page that
// cannot be opened is not reported.
QCoro::Task<void> openSharePage(const ScreenLinks &links, QString path);
// Opens an absolute address in the external browser; failures are not reported.
QCoro::Task<void> openWebAddress(const ScreenLinks &links, QString address);
// Whether the internet can be reached; true without a check or when the check fails.
QCoro::Task<bool> internetReachable(const ScreenLinks &links);

} // namespace qv
