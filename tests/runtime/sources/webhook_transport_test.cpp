#include "runtime/sources/webhook_transport.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

WebhookHop postHop(const QString &url)
{
    return WebhookHop{QUrl(url),
                      "POST",
                      "{\"a\":1}",
                      {{"Authorization", "Bearer s"}, {"Content-Type", "application/json"}, {"X-Api-Key", "k"}}};
}

QList<QByteArray> headerNames(const WebhookHop &hop)
{
    QList<QByteArray> names;
    for (const auto &header : hop.headers)
        names.append(header.first);
    return names;
}

TEST(FollowRedirect, KeepsMethodBodyAndHeadersByStatusAndOrigin)
{
    struct Case {
        const char *label;
        int status;
        QString location;
        QString url;
        QByteArray verb;
        bool body;
        QList<QByteArray> headers;
    };
    const QList<QByteArray> all = {"Authorization", "Content-Type", "X-Api-Key"};
    const Case cases[] = {
        {"307 same origin", 307, "/b", "https://a.test/b", "POST", true, all},
        {"308 other port keeps the body's type only",
         308,
         "https://a.test:8443/b",
         "https://a.test:8443/b",
         "POST",
         true,
         {"Content-Type"}},
        {"303 becomes a GET", 303, "next", "https://a.test/p/next", "GET", false, {"Authorization", "X-Api-Key"}},
        {"302 to another host drops everything", 302, "https://b.test/x", "https://b.test/x", "GET", false, {}},
        {"http to https of the same host is another origin",
         301,
         "https://a.test/p/q",
         "https://a.test/p/q",
         "GET",
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WebhookHop hop = postHop(QString::fromLatin1(c.status == 301 ? "http://a.test/p/q" : "https://a.test/p/q"));
        ASSERT_FALSE(followRedirect(hop, c.status, QUrl(c.location)).has_value());
        EXPECT_EQ(hop.url, QUrl(c.url));
        EXPECT_EQ(hop.verb, c.verb);
        EXPECT_EQ(!hop.body.isEmpty(), c.body);
        EXPECT_EQ(headerNames(hop), c.headers);
    }
}

TEST(FollowRedirect, RefusesNoTargetOtherSchemesAndHttpsToHttp)
{
    WebhookHop hop = postHop(QStringLiteral("https://a.test/p"));
    EXPECT_EQ(followRedirect(hop, 307, QUrl()), "Request failed: the server's redirect (307) has no target");
    EXPECT_EQ(followRedirect(hop, 302, QUrl("http://a.test/p")),
              "Request failed: the server redirected from https to http; it was not followed");
    EXPECT_EQ(followRedirect(hop, 302, QUrl("file:///etc/passwd")),
              "Request failed: the server redirected to an address that is not http or https");
    EXPECT_EQ(hop.url, QUrl("https://a.test/p")) << "a refused redirect leaves the request as it was";
}

} // namespace
} // namespace qv
