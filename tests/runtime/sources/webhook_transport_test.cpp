/*
 * Checks the redirect rules on their own, with no server and no waiting. followRedirect gets a
 * hop, a status and a target; it either rewrites the hop in place and returns nothing, or returns
 * a failure text. The first test compares the rewritten URL, verb, body and header names row by
 * row, and the second covers the refusals.
 */
#include "runtime/sources/webhook_transport.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The three headers cover both kinds the rules tell apart: Content-Type describes the body, while
// the other two belong to the caller.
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
        QByteArray sent;
        int status;
        QString location;
        QString url;
        QByteArray verb;
        bool body;
        QList<QByteArray> headers;
    };
    const QList<QByteArray> all = {"Authorization", "Content-Type", "X-Api-Key"};
    // What is left when the body goes but the origin stays: Content-Type leaves with the body it
    // described.
    const QList<QByteArray> caller = {"Authorization", "X-Api-Key"};
    // Two rules combine here: a change of origin drops the caller's headers, and a change to GET
    // drops the body and its type, so a POST moved by 302 to another host keeps no header. A
    // relative "next" replaces the last segment of "/p/q" and gives "/p/next", while "/b" replaces
    // the whole path.
    const Case cases[] = {
        {"307 same origin", "POST", 307, "/b", "https://a.test/b", "POST", true, all},
        {"308 other port keeps the body's type only",
         "POST",
         308,
         "https://a.test:8443/b",
         "https://a.test:8443/b",
         "POST",
         true,
         {"Content-Type"}},
        {"303 makes a POST a GET", "POST", 303, "next", "https://a.test/p/next", "GET", false, caller},
        {"303 makes a DELETE a GET", "DELETE", 303, "next", "https://a.test/p/next", "GET", false, caller},
        {"302 makes a POST a GET", "POST", 302, "next", "https://a.test/p/next", "GET", false, caller},
        {"302 to another host drops everything", "POST", 302, "https://b.test/x", "https://b.test/x", "GET", false, {}},
        {"http to https of the same host is another origin",
         "POST",
         301,
         "https://a.test/p/q",
         "https://a.test/p/q",
         "GET",
         false,
         {}},
        {"301 keeps a DELETE", "DELETE", 301, "next", "https://a.test/p/next", "DELETE", true, all},
        {"302 keeps a PUT", "PUT", 302, "next", "https://a.test/p/next", "PUT", true, all},
        {"302 keeps a PATCH", "PATCH", 302, "next", "https://a.test/p/next", "PATCH", true, all},
        {"301 keeps a PUT and its body's type on another host",
         "PUT",
         301,
         "https://b.test/x",
         "https://b.test/x",
         "PUT",
         true,
         {"Content-Type"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WebhookHop hop = postHop(QString::fromLatin1(
            c.location.startsWith("https://a.test/p/q") ? "http://a.test/p/q" : "https://a.test/p/q"));
        // Only the verb is replaced, so the DELETE, PUT and PATCH rows carry the same body and
        // headers as a POST.
        hop.verb = c.sent;
        ASSERT_FALSE(followRedirect(hop, c.status, QUrl(c.location)).has_value());
        EXPECT_EQ(hop.url, QUrl(c.url));
        EXPECT_EQ(hop.verb, c.verb);
        EXPECT_EQ(!hop.body.isEmpty(), c.body);
        // Compares the order of the names too, so headers that stay must keep their sequence.
        EXPECT_EQ(headerNames(hop), c.headers);
    }
}

TEST(FollowRedirect, RefusesNoTargetOtherSchemesAndHttpsToHttp)
{
    // The same hop goes through all three refusals, so each later call also relies on the earlier
    // ones having left it unchanged.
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
