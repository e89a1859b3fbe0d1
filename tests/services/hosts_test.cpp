// Build constants overridden by the environment, and the rule every host is held to.
#include "services/hosts.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Checks how environment variables replace the hosts fixed at build time, and which values are
// refused. hostsFrom takes the environment as an argument, so each test builds a small one with
// this helper and the variables of the real process play no part. A refusal arrives as a HostError
// that names the variable.
QProcessEnvironment environment(std::initializer_list<std::pair<QString, QString>> values)
{
    QProcessEnvironment env;
    for (const auto &[name, value] : values)
        env.insert(name, value);
    return env;
}

TEST(Hosts, UnsetVariablesKeepTheBuildConstants)
{
    // A variable that is set but empty counts as unset, so the result equals the build's own
    // hosts.
    const Hosts h = hostsFrom(environment({{"QV_BACKEND_URL", ""}}));
    EXPECT_EQ(h, buildHosts());
    EXPECT_TRUE(h.backendUrl.startsWith("https://"));
    EXPECT_FALSE(h.communityUrl.isEmpty());
}

TEST(Hosts, AnOverrideReplacesItsHostOnly)
{
    const Hosts h = hostsFrom(environment({{"QV_BACKEND_URL", "http://127.0.0.1:8123/"},
                                           {"QV_IDENTITY_URL", "https://id.example.org/base"},
                                           {"QV_IMAGE_URL", "http://[::1]:9000"},
                                           {"QV_SHARE_URL", "http://localhost:3000"}}));
    EXPECT_EQ(h.backendUrl, "http://127.0.0.1:8123");
    EXPECT_EQ(h.identityUrl, "https://id.example.org/base");
    EXPECT_EQ(h.imageUrl, "http://[::1]:9000");
    EXPECT_EQ(h.shareUrl, "http://localhost:3000");
    EXPECT_EQ(h.communityUrl, buildHosts().communityUrl);
}

TEST(Hosts, RefusesWhatIsNotHttpsOrLoopbackHttp)
{
    const QString refused[] = {
        "ftp://files.example.com",     "http://example.com",       "http://127.0.0.2:80", "relative/path", "https://",
        "https://user:pw@example.com", "https://example.com/?q=1", "not a url at all",
    };
    for (const QString &value : refused) {
        SCOPED_TRACE(value.toStdString());
        try {
            hostsFrom(environment({{"QV_COMMUNITY_URL", value}}));
            // Reached only when hostsFrom did not throw, so an accepted value fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const HostError &e) {
            EXPECT_EQ(e.variable(), "QV_COMMUNITY_URL");
            EXPECT_TRUE(e.message().startsWith("QV_COMMUNITY_URL is refused"));
            // A refused value may hold credentials; the message never repeats it.
            EXPECT_FALSE(e.message().contains(value));
        }
    }
}

} // namespace
} // namespace qv
