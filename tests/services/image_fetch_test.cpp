/*
 * Tests which addresses count as images of a given host and how loading one of them ends. The
 * fakes play the server: Host answers the paths a test scripts and gives 404 for others, and
 * MisbehavingServer keeps an answer going without end. Tests that need only the result go through
 * fetchNow, which starts one ImageFetch, runs the event loop until finished arrives and returns
 * the outcome with the image. Tests that look at a fetch before the loop runs, or while it is
 * loading, build one themselves. They connect to its signals before start(), since an address off
 * the host is reported inside that call.
 */
#include "services/image_fetch.h"

#include "support/event_loop.h"
#include "support/image_bytes.h"
#include "support/services/fake_http_service.h"
#include "support/services/misbehaving_server.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

TEST(ImageHostUrl, OnlyNamedJpegsUnderTheHostsUPathAreImages)
{
    const QString base = QStringLiteral("https://img.example");
    struct Case {
        QString url;
        QString base;
        bool image;
    };
    // The name is whatever stands between "/u" and ".jpg", and it need not begin with a slash:
    // "/u1.jpg" has the name "1" and passes, "/u.jpg" has none and fails. The longer host name
    // that begins with the base shows that a plain prefix match on the base is not enough.
    const Case cases[] = {
        {"https://img.example/u1.jpg", base, true},
        {"https://img.example/u/abc.jpg", base, true},
        {"https://img.example/u/abc.jpg", base + "/", true}, // a base written with its slash
        {"https://img.example/u/abc.png", base, false},
        {"https://img.example/x/abc.jpg", base, false},
        {"https://img.example/u.jpg", base, false}, // no name
        {"https://img.example/", base, false},
        {"https://img.example.evil/u1.jpg", base, false},
        {"https://other.example/u/abc.jpg", base, false},
        {"http://img.example/u1.jpg", base, false}, // never from https down to http
        {"#ERROR", base, false},
        {"plain", base, false},
        {"https://img.example/u1.jpg", QString(), false}, // a refused host shows no images
    };
    for (const Case &c : cases)
        EXPECT_EQ(isImageHostUrl(c.url, c.base), c.image) << c.url.toStdString() << " on " << c.base.toStdString();
}

class Host : public FakeHttpService {
public:
    explicit Host(const char *name) : FakeHttpService(QString::fromLatin1(name)) { }

protected:
    // A request that strays to a path without a script still gets an answer, so the test fails on
    // an outcome or on the log and does not hang.
    Answer answer(const LoggedRequest &) override { return text(404, "none"); }
    QString routeOf(const QString &path) const override { return path; }
};

ScriptedAnswer answer(int status, QByteArray body, QByteArray type = "image/png",
                      QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    ScriptedAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(type);
    a.headers = std::move(headers);
    // Keeps the script in force for repeated requests: "/u/good.jpg" is fetched directly and again
    // at the end of two redirects.
    a.times = -1;
    return a;
}

struct Fetched {
    ImageFetch::Outcome outcome;
    QImage image;
};

// The 10 second wait only guards the test against hanging; the fetch's own timeout has to be
// shorter to be what ends a load.
Fetched fetchNow(const QString &url, const QString &base, std::chrono::milliseconds timeout = kImageLoadTimeout)
{
    ImageFetch fetch(url, base);
    fetch.setTimeout(timeout);
    int finished = 0;
    QObject::connect(&fetch, &ImageFetch::finished, [&](bool) { ++finished; });
    fetch.start();
    EXPECT_TRUE(waitUntil([&] { return finished > 0; }, 10000)) << url.toStdString();
    // One more pass of the event loop gives a second finished signal the chance to arrive, so the
    // check below means exactly once, not at least once.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1) << url.toStdString();
    return {fetch.outcome(), fetch.image()};
}

TEST(ImageFetch, StatusRedirectsAndContentDecideTheOutcome)
{
    Host host("images");
    Host elsewhere("elsewhere");
    const QString base = host.url();
    const QByteArray png = imageBytes(40, 20);
    const auto location = [](const QString &to) {
        return QList<std::pair<QByteArray, QByteArray>>{{"Location", to.toUtf8()}};
    };
    // PNG bytes under a .jpg name load, so the name decides only whether the address may be asked
    // for, not which format is expected.
    host.script("GET", "/u/good.jpg", answer(200, png));
    // 204 is a success status, but an empty body holds no image, so the load still fails.
    host.script("GET", "/u/empty.jpg", answer(204, {}));
    host.script("GET", "/u/missing.jpg", answer(404, "none", "text/plain"));
    // The body is a good image, so only the status can make this one fail.
    host.script("GET", "/u/broken.jpg", answer(500, png));
    host.script("GET", "/u/junk.jpg", answer(200, "not an image", "image/jpeg"));
    host.script("GET", "/u/moved.jpg", answer(302, {}, "text/plain", location(base + "/u/good.jpg")));
    host.script("GET", "/u/relative.jpg", answer(301, {}, "text/plain", location("/u/good.jpg")));
    // The other host would answer with a good image, so notOnHost can come only from checking the
    // redirect's target.
    host.script("GET", "/u/offhost.jpg", answer(302, {}, "text/plain", location(elsewhere.url() + "/u/good.jpg")));
    host.script("GET", "/u/offpath.jpg", answer(302, {}, "text/plain", location(base + "/x/good.png")));
    // A redirect without a Location has no target to judge, so it counts as failed and not as
    // notOnHost.
    host.script("GET", "/u/nowhere.jpg", answer(302, {}, "text/plain"));
    host.script("GET", "/u/loop.jpg", answer(302, {}, "text/plain", location(base + "/u/loop.jpg")));
    elsewhere.script("GET", "/u/good.jpg", answer(200, png));

    using O = ImageFetch::Outcome;
    struct Case {
        const char *path;
        O outcome;
    };
    const Case cases[] = {
        {"/u/good.jpg", O::loaded},     {"/u/empty.jpg", O::failed},      {"/u/missing.jpg", O::failed},
        {"/u/broken.jpg", O::failed},   {"/u/junk.jpg", O::failed},       {"/u/moved.jpg", O::loaded},
        {"/u/relative.jpg", O::loaded}, {"/u/offhost.jpg", O::notOnHost}, {"/u/offpath.jpg", O::notOnHost},
        {"/u/nowhere.jpg", O::failed},  {"/u/loop.jpg", O::failed},
    };
    for (const Case &c : cases) {
        const Fetched f = fetchNow(base + QString::fromLatin1(c.path), base);
        EXPECT_EQ(f.outcome, c.outcome) << c.path;
        EXPECT_EQ(f.image.isNull(), c.outcome != O::loaded) << c.path;
        if (c.outcome == O::loaded) {
            EXPECT_EQ(f.image.size(), QSize(40, 20)) << c.path;
        }
    }
    // The outcome alone would not tell whether the request had gone out before it was refused; the
    // logs do.
    EXPECT_TRUE(elsewhere.log().isEmpty()) << "a redirect off the image host is not followed";
    EXPECT_TRUE(host.requests("GET", "/x/good.png").isEmpty());
    // The one extra is the first request, which is not itself a redirect.
    EXPECT_LE(host.requests("GET", "/u/loop.jpg").size(), kMaxImageRedirects + 1);
}

TEST(ImageFetch, AnAddressOffTheHostIsNeverAskedFor)
{
    Host host("images");
    // The address would give a good image if it were asked for, so the refusal cannot be mistaken
    // for a failed load.
    host.script("GET", "/x/good.png", answer(200, imageBytes(40, 20)));
    ImageFetch fetch(host.url() + "/x/good.png", host.url());
    // Starts as true so that the false checked below must have come from the signal.
    bool loaded = true;
    int finished = 0;
    QObject::connect(&fetch, &ImageFetch::finished, [&](bool shown) {
        loaded = shown;
        ++finished;
    });
    fetch.start();
    // The event loop has not run since start(), so finished was emitted within that call.
    EXPECT_EQ(finished, 1) << "known at once";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(fetch.outcome(), ImageFetch::Outcome::notOnHost);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.log().isEmpty());
}

TEST(ImageFetch, TheCapAndTheTimeAllowedEndTheLoad)
{
    Host host("images");
    // A valid image stands at the front, so the outcome has to come from counting bytes and not
    // from a failed decode.
    host.script("GET", "/u/huge.jpg", answer(200, imageBytes(40, 20) + QByteArray(kMaxImageBytes + 1, '\0')));
    ScriptedAnswer silent;
    silent.silent = true;
    silent.times = -1;
    host.script("GET", "/u/silent.jpg", silent);
    const QString base = host.url();
    EXPECT_EQ(fetchNow(base + "/u/huge.jpg", base).outcome, ImageFetch::Outcome::tooLarge);
    EXPECT_EQ(fetchNow(base + "/u/silent.jpg", base, 200ms).outcome, ImageFetch::Outcome::timedOut);

    // An answer that never ends stops at the cap, and its connection is closed.
    MisbehavingServer endless(MisbehavingServer::Mode::endlessChunks);
    // No total is announced for this body, so the cap has to be applied while the bytes arrive.
    EXPECT_EQ(fetchNow(endless.url("/u/endless.jpg"), endless.url("")).outcome, ImageFetch::Outcome::tooLarge);
    ASSERT_TRUE(waitUntil([&] { return endless.openConnections() == 0; }));
    // The server may have written more than the client read before the close reached it; the 32
    // MiB on top of the cap leave room for that.
    EXPECT_LT(endless.bytesSent(), kMaxImageBytes + qint64(32) * 1024 * 1024);
}

TEST(ImageFetch, ProgressCountsTheBytesAndDeletingAbandonsTheLoad)
{
    MisbehavingServer trickle(MisbehavingServer::Mode::endlessTrickle);
    // Held by pointer so that the test can destroy it in the middle of the load.
    auto fetch = std::make_unique<ImageFetch>(trickle.url("/u/slow.jpg"), trickle.url(""));
    qint64 received = 0;
    qint64 total = 0;
    QObject::connect(fetch.get(), &ImageFetch::progress, [&](qint64 r, qint64 t) {
        received = r;
        total = t;
    });
    fetch->start();
    ASSERT_TRUE(waitUntil([&] { return received > 0; }));
    EXPECT_EQ(total, -1) << "a chunked answer gives no total";
    // Nothing is cancelled first: destroying the fetch must by itself close the connection, which
    // the server then sees.
    fetch.reset();
    ASSERT_TRUE(waitUntil([&] { return trickle.openConnections() == 0; }));
}

} // namespace
} // namespace qv::test
