/*
 * Works out the base URLs and analytics options the program runs with. Five URLs can be overridden
 * by environment variables, and hostFrom() passes each value, overridden or built in, through
 * hostRefusal() before it is used. hosts() reads the environment once and gives every caller the
 * same outcome, be it the hosts or the HostError.
 */
#include "services/hosts.h"

#include <QHostAddress>
#include <QUrl>

#include <variant>

namespace qv {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

QString withoutTrailingSlashes(QString url)
{
    // Paths such as "/v1/accounts" bring their own leading slash, so a base ending in "//" loses
    // both of its slashes.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString hostFrom(const QProcessEnvironment &environment, const char *variable, const char *builtIn)
{
    const QString name = QString::fromLatin1(variable);
    // An override of nothing but spaces counts as unset and gives way to the built-in value; one
    // that is refused throws instead of falling back.
    QString value = environment.value(name).trimmed();
    // The build's own value is held to the same rule as an override.
    if (value.isEmpty())
        value = QString::fromUtf8(builtIn);
    const QString refusal = hostRefusal(name, value);
    if (!refusal.isEmpty())
        throw HostError(name, refusal);
    return withoutTrailingSlashes(value);
}

} // namespace

// Gives an empty string when the value is acceptable, otherwise the sentence to show, which names
// the variable.
QString hostRefusal(const QString &variable, const QString &value)
{
    const QUrl url(value, QUrl::StrictMode);
    const auto refused = [&variable](const QString &why) {
        return QStringLiteral("%1 is refused: %2").arg(variable, why);
    };
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return refused(QStringLiteral("it is not an absolute URL with a host"));
    // hasQuery() and hasFragment() are true even for a bare "?" or "#" with nothing after it.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return refused(QStringLiteral("it may not carry a user, a query or a fragment"));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return {};
        return refused(QStringLiteral("plain http is allowed only to 127.0.0.1, ::1 or localhost; use https"));
    }
    return refused(QStringLiteral("only https URLs are allowed"));
}

// Takes the build's values without checking them; hostsFrom() does that for the URLs.
Hosts buildHosts()
{
    Hosts h;
    h.backendUrl = withoutTrailingSlashes(QStringLiteral(QV_BACKEND_URL));
    h.identityUrl = withoutTrailingSlashes(QStringLiteral(QV_IDENTITY_URL));
    h.shareUrl = withoutTrailingSlashes(QStringLiteral(QV_SHARE_URL));
    h.imageUrl = withoutTrailingSlashes(QStringLiteral(QV_IMAGE_URL));
    h.communityUrl = withoutTrailingSlashes(QStringLiteral(QV_COMMUNITY_URL));
    h.analyticsOptions.apiKey = QStringLiteral(QV_ANALYTICS_API_KEY);
    h.analyticsOptions.appId = QStringLiteral(QV_ANALYTICS_APP_ID);
    h.analyticsOptions.messagingSenderId = QStringLiteral(QV_ANALYTICS_MESSAGING_SENDER_ID);
    h.analyticsOptions.projectId = QStringLiteral(QV_ANALYTICS_PROJECT_ID);
    h.analyticsOptions.storageBucket = QStringLiteral(QV_ANALYTICS_STORAGE_BUCKET);
    h.analyticsOptions.bundleId = QStringLiteral(QV_ANALYTICS_BUNDLE_ID);
    return h;
}

Hosts hostsFrom(const QProcessEnvironment &environment)
{
    // Starting from the build's values fills in the analytics options, which have no override.
    Hosts h = buildHosts();
    h.backendUrl = hostFrom(environment, "QV_BACKEND_URL", QV_BACKEND_URL);
    h.identityUrl = hostFrom(environment, "QV_IDENTITY_URL", QV_IDENTITY_URL);
    h.shareUrl = hostFrom(environment, "QV_SHARE_URL", QV_SHARE_URL);
    h.imageUrl = hostFrom(environment, "QV_IMAGE_URL", QV_IMAGE_URL);
    h.communityUrl = hostFrom(environment, "QV_COMMUNITY_URL", QV_COMMUNITY_URL);
    return h;
}

const Hosts &hosts()
{
    // The error is stored as a value because a static whose initializer throws is initialized
    // again on the next call, which would read the environment anew.
    static const std::variant<Hosts, HostError> read = []() -> std::variant<Hosts, HostError> {
        try {
            return hostsFrom(QProcessEnvironment::systemEnvironment());
        } catch (const HostError &e) {
            return e;
        }
    }();
    if (const HostError *error = std::get_if<HostError>(&read))
        throw *error;
    return std::get<Hosts>(read);
}

} // namespace qv
