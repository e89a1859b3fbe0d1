#pragma once

#include "platform/clients/analytics_options.h"

#include <QProcessEnvironment>
#include <QString>

#include <stdexcept>

namespace qv {

// The addresses the App talks to. Each is a build constant that an environment variable of the
// same name overrides (so that a person can point the program at local fakes). Base URLs carry no
// trailing "/": request paths start with one.
struct Hosts {
    QString backendUrl;                // QV_BACKEND_URL
    QString identityUrl;               // QV_IDENTITY_URL
    QString shareUrl;                  // QV_SHARE_URL: share links and the web pages
    QString imageUrl;                  // QV_IMAGE_URL: generated and sample images
    QString communityUrl;              // QV_COMMUNITY_URL: the community invite link
    AnalyticsOptions analyticsOptions; // build constants only, never overridden

    bool operator==(const Hosts &) const = default;
};

// A host that may not be used. The message names the variable and the rule, never the whole value,
// which may hold credentials.
class HostError : public std::runtime_error {
public:
    HostError(QString variable, QString message)
        : std::runtime_error(message.toStdString()), m_variable(std::move(variable)), m_message(std::move(message))
    { }
    const QString &variable() const { return m_variable; }
    const QString &message() const { return m_message; }

private:
    QString m_variable;
    QString m_message;
};

// Why `value` cannot be the host of `variable`, or "" when it can: an absolute https URL with a
// host and no user, query or fragment; plain http only to 127.0.0.1, ::1 or localhost, so that a
// token never crosses a network unencrypted.
QString hostRefusal(const QString &variable, const QString &value);

// The build constants, unchecked.
Hosts buildHosts();

// The build constants overridden by the variables of `environment` that are set and not empty;
// every value, built-in or not, is checked with hostRefusal();
// throws HostError for the first one (in the order of Hosts) that is refused.
Hosts hostsFrom(const QProcessEnvironment &environment);

// hostsFrom() of the process environment, read once on first use; every later call answers the
// same hosts, or throws the same HostError.
const Hosts &hosts();

} // namespace qv
