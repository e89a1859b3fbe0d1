#include "app/app_main.h"

#include "app/root_app.h"
#include "core/datetime/date_pattern.h"
#include "core/formula/formula_registry.h"
#include "platform/channel/channel_names.h"
#include "platform/channel/detached_task.h"
#include "platform/channel/method_channel.h"
#include "platform/clients/analytics_client.h"
#include "platform/clients/connectivity_client.h"
#include "platform/clients/package_info_client.h"
#include "platform/clients/paths_client.h"
#include "platform/clients/preferences_client.h"
#include "platform/clients/url_launcher_client.h"
#include "runtime/run_staging_folder.h"
#include "runtime/sources/ai_fill_sources.h"
#include "runtime/ui/run_platform.h"
#include "runtime/ui/run_screens.h"
#include "services/account_service.h"
#include "services/ai_service.h"
#include "services/analytics_logger.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/hosts.h"
#include "services/identity_client.h"
#include "services/local_pipeline_store.h"
#include "services/remote_pipeline_store.h"
#include "services/retrying_http_client.h"
#include "services/ui/service_ui_hooks.h"
#include "tables/ui/desktop_file_chooser.h"
#include "ui/common/kit/wheel_guard.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/desktop_color_scheme.h"

#include <QDBusConnection>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace qv {
namespace {

// Start-up failures are shown in the window rather than leaving it blank.
void showStartFailure(QWidget *rootView, const QString &why)
{
    auto *layout = new QVBoxLayout(rootView);
    auto *label = new QLabel(QStringLiteral("The application could not start.\n\n") + why, rootView);
    label->setObjectName(QStringLiteral("startFailure"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

QString failureText(const std::exception &e)
{
    if (const auto *host = dynamic_cast<const HostError *>(&e))
        return host->message();
    return QString::fromUtf8(e.what());
}

// Output files that copies of the program which ended without tidying up (a kill, a crash) staged:
// their folders, none of those that running copies still hold, and the one folder of the versions
// before per-copy folders, which usually does not exist. A failure here is only printed.
void clearStagingFolder(const QString &temporaryDirectory)
{
    for (const QString &name : RunStagingFolder::removeStale(temporaryDirectory, runProcessDirectoryPrefix()))
        qInfo().noquote() << "removed the staging folder" << name << "that an ended copy of the program left";
    QDir staging(temporaryDirectory + QStringLiteral("/data"));
    if (!staging.exists())
        qInfo().noquote() << "nothing to clear:" << staging.path() << "does not exist";
    else if (!staging.removeRecursively())
        qInfo().noquote() << "could not delete" << staging.path();
}

// A later start of the program on this profile, handed over by the host: a share link opens its
// shared pipeline in this window, as a start with it would; anything else opens nothing.
QCoro::Task<MethodReply> openHandedOverLocation(MethodCall call, QPointer<RootApp> app,
                                                std::shared_ptr<AppSession> session,
                                                std::shared_ptr<ApiClient> apiClient, QString shareUrl)
{
    if (call.method != QLatin1String("open"))
        co_return MethodReply::notImplemented();
    const std::optional<QString> code = startShareCode(call.arguments.toString(), shareUrl);
    if (!code || !app)
        co_return MethodReply::success(false);
    session->store = RemotePipelineStore::create(apiClient);
    app->openShared(*code);
    co_return MethodReply::success(true);
}

} // namespace

std::optional<QString> shareCodeOf(const QString &startLocation)
{
    QString path = QUrl(startLocation).path();
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return std::nullopt;
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.size() > 1 && segments[0] == QLatin1String("share") && segments[1].size() > 2)
        return segments[1];
    return std::nullopt;
}

std::optional<QString> startShareCode(const QString &startLocation, const QString &shareUrl)
{
    const QUrl location(startLocation);
    if (!location.isValid())
        return std::nullopt;
    if (location.scheme().isEmpty() && location.authority().isEmpty())
        return shareCodeOf(location.path());
    // A link: only one on the share host names a shared pipeline.
    const QUrl host(shareUrl);
    // An explicit default port is the same origin as none.
    const auto portOf = [](const QUrl &url) {
        return url.port(url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1);
    };
    if (!host.isValid() || location.scheme() != host.scheme() || location.host() != host.host()
        || portOf(location) != portOf(host) || !location.userInfo().isEmpty())
        return std::nullopt;
    QString prefix = host.path();
    if (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    const QString path = location.path();
    if (!path.startsWith(prefix + QStringLiteral("/share/")))
        return std::nullopt;
    return shareCodeOf(path.mid(prefix.size()));
}

QCoro::Task<void> appMain(BinaryMessenger &messenger, QWidget *rootView, QString startLocation)
{
    QPointer<QWidget> root(rootView);
    // The platform's palette is read before the program's theme replaces it; the desktop's own
    // setting, when its portal answers, overrides it from then on.
    systemBrightness();
    followDesktopColorScheme(QDBusConnection::sessionBus());
    // Steps whose failure ends the start, in order; the failure is shown in the window.
    std::shared_ptr<AnalyticsLogger> analytics;
    QString temporaryDirectory;
    auto preferences = std::make_shared<PreferencesClient>(messenger);
    Hosts serviceHosts;
    try {
        serviceHosts = hosts();
        analytics = std::make_shared<AnalyticsLogger>(std::make_shared<AnalyticsClient>(messenger),
                                                      serviceHosts.analyticsOptions);
        co_await analytics->initAnalytics();
        analytics->logAnalyticsEvent(QStringLiteral("AppInit"));
        const PathsClient paths(messenger);
        temporaryDirectory = co_await paths.temporaryDirectory();
        clearStagingFolder(temporaryDirectory);
        co_await preferences->load();
    } catch (const std::exception &e) {
        qInfo().noquote() << "start-up failed:" << e.what();
        if (root)
            showStartFailure(root, failureText(e));
        co_return;
    }

    auto apiClient =
        ApiClient::create(serviceHosts.backendUrl, RetryingHttpClient(std::make_shared<NetworkTransport>()));
    auto identityClient = IdentityClient::create(serviceHosts.identityUrl, std::make_shared<NetworkTransport>());
    const std::optional<QString> shareCode = startShareCode(startLocation, serviceHosts.shareUrl);
    const bool isShared = shareCode.has_value();
    auto localStore = LocalPipelineStore::create(preferences);
    // Fills itself once, on first use.
    FormulaRegistry::instance();
    auto aiService = std::make_shared<AiService>(apiClient);
    auto accountService = std::make_shared<AccountService>(apiClient);
    auto session = createAppSession(localStore, aiService, accountService, preferences, apiClient, identityClient,
                                    std::make_shared<DesktopFileChooser>(), analytics);
    if (isShared) {
        session->store = RemotePipelineStore::create(apiClient);
        FormulaRegistry::instance();
    }
    installServiceUi(*apiClient);
    installAiFillSources();
    installRunScreens(messenger);
    installWheelGuard();

    try {
        // The locale data of date formatting, read now so that a broken ICU installation shows here.
        dateLocaleNames(std::nullopt);
    } catch (const std::exception &e) {
        qInfo().noquote() << "start-up failed:" << e.what();
        if (root)
            showStartFailure(root, failureText(e));
        co_return;
    }
    if (!root)
        co_return;

    RootApp::Args args;
    args.shareCode = shareCode;
    args.preferences = preferences;
    args.session = session;
    args.isShared = isShared;
    args.systemBrightness = systemBrightness;
    args.links.launcher = std::make_shared<UrlLauncherClient>(messenger);
    args.links.connectivity = std::make_shared<ConnectivityClient>(messenger);
    args.packageInfo = std::make_shared<PackageInfoClient>(messenger);
    auto *app = new RootApp(std::move(args), root);
    MethodChannel(messenger, channels::startLocation())
        .setMethodCallHandler(
            [app = QPointer<RootApp>(app), session, apiClient, shareUrl = serviceHosts.shareUrl](MethodCall call) {
                return openHandedOverLocation(std::move(call), app, session, apiClient, shareUrl);
            });
    // Settings the host could not read were replaced by defaults: said once, over the first page.
    if (const std::optional<QString> notice = preferences->takeLoadNotice())
        runDetached(showErrorDialog(app->navigator(), *notice));
}

} // namespace qv
