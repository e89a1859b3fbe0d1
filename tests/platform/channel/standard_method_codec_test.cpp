/*
 * Pins the byte format of calls and replies from both sides: what is encoded must decode to an
 * equal value, and bytes that are not a proper message must be refused. The two directions report
 * refusal differently. A call decodes to an empty optional plus a reason, while a reply always
 * decodes to some reply, with bad bytes turned into an error of their own code. One list of
 * malformed messages feeds both refusal tests, and each adds the cases that apply to it alone.
 */
#include "platform/channel/standard_method_codec.h"

#include <QCborArray>
#include <QCborMap>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Wraps the number 1 in `depth` arrays: 0 gives 1, and 2 gives [[1]].
QCborValue nested(int depth)
{
    QCborValue value = 1;
    for (int i = 0; i < depth; ++i)
        value = QCborArray{value};
    return value;
}

TEST(StandardMethodCodec, CallsSurviveTheRoundTrip)
{
    // Chosen for values an encoding easily alters: undefined and null arguments, an empty method
    // name, characters outside the basic plane, the extreme 64-bit integers beside fractions, and
    // bytes with an embedded zero, which is why their length is given.
    const QList<MethodCall> calls = {
        {QStringLiteral("getTemporaryDirectory"), QCborValue()},
        {QStringLiteral("setStringList"),
         QCborMap{{QStringLiteral("key"), QStringLiteral("ids")},
                  {QStringLiteral("value"), QCborArray{QStringLiteral("a"), QString(), QStringLiteral("Zoë ✓ 𝄞")}}}},
        {QString(), QCborValue(QCborValue::Null)},
        {QStringLiteral("numbers"),
         QCborArray{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), -0.5, 1e300, true, false}},
        {QStringLiteral("bytes"), QCborValue(QByteArray("\x00\xff\x01", 3))},
        {QStringLiteral("deep"), nested(100)},
    };
    for (const MethodCall &call : calls) {
        QString error;
        const std::optional<MethodCall> decoded =
            StandardMethodCodec::decodeCall(StandardMethodCodec::encodeCall(call), &error);
        ASSERT_TRUE(decoded.has_value()) << call.method.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(*decoded, call) << call.method.toStdString();
    }
}

TEST(StandardMethodCodec, RepliesSurviveTheRoundTrip)
{
    const QList<MethodReply> replies = {
        MethodReply::success(),
        MethodReply::success(QStringLiteral("/tmp/quorvellan-1000")),
        MethodReply::success(QCborMap{{QStringLiteral("appName"), QStringLiteral("quorvellan")}}),
        MethodReply::error(QStringLiteral("unavailable"), QStringLiteral("no session bus")),
        MethodReply::error(QStringLiteral("invalid-url"), QString(),
                           QCborMap{{QStringLiteral("url"), QStringLiteral("file:///etc")}}),
        MethodReply::notImplemented(),
    };
    for (const MethodReply &reply : replies) {
        const QByteArray bytes = StandardMethodCodec::encodeReply(reply);
        EXPECT_EQ(StandardMethodCodec::decodeReply(bytes), reply) << bytes.toHex().toStdString();
    }
    // Not implemented is the empty message, so no other reply may encode to zero bytes.
    EXPECT_TRUE(StandardMethodCodec::encodeReply(MethodReply::notImplemented()).isEmpty());
}

TEST(StandardMethodCodec, LoneSurrogatesBecomeReplacementCharacters)
{
    // A surrogate without its partner has no UTF-8 form. The call still goes through, with that
    // one character replaced, instead of being refused.
    const MethodCall call{QStringLiteral("setString"),
                          QCborValue(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))};
    const std::optional<MethodCall> decoded = StandardMethodCodec::decodeCall(StandardMethodCodec::encodeCall(call));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->arguments.toString(), QStringLiteral("a\uFFFDb"));
}

struct Malformed {
    const char *name;
    // What the decoder is given; the name beside it only labels a failed expectation.
    QByteArray bytes;
};

QList<Malformed> malformedMessages()
{
    // The base for two cases: one byte less makes it truncated, one byte more leaves something
    // behind the message.
    const QByteArray validCall = StandardMethodCodec::encodeCall({QStringLiteral("m"), QCborValue(1)});
    // 100000 levels of nesting, which must end in a refusal and not exhaust the stack, while the
    // 100 levels in the round-trip test must still pass.
    const QByteArray deep = QByteArray(100000, '\x81') + QByteArray(1, '\x01');
    return {
        {"garbage", QByteArray::fromHex("ff")},
        {"truncated", validCall.left(validCall.size() - 1)},
        {"trailing bytes", validCall + QByteArray::fromHex("00")},
        {"invalid UTF-8 text", QByteArray::fromHex("8262c3280a")},
        {"length beyond the message", QByteArray::fromHex("825bffffffffffffff0000")},
        {"nesting beyond any limit", deep},
        {"a map", QCborValue(QCborMap{{QStringLiteral("method"), QStringLiteral("m")}}).toCbor()},
        {"an array of three", QCborValue(QCborArray{QStringLiteral("m"), 1, 2}).toCbor()},
        {"a method that is no text", QCborValue(QCborArray{7, 1}).toCbor()},
        // [method, {"k": 1, "k": 2}] and a NaN key twice, deep inside: which value counts is anyone's guess.
        {"a key twice", QByteArray::fromHex("82616da2616b01616b02")},
        {"a NaN key twice, nested", QByteArray::fromHex("82616d8181a2fb7ff800000000000001f97e0002")},
    };
}

TEST(StandardMethodCodec, MalformedCallsAreRefusedWithAReason)
{
    QList<Malformed> cases = malformedMessages();
    // Added for calls only, because zero bytes are a valid reply meaning not implemented.
    cases.append({"no bytes", QByteArray()});
    for (const Malformed &c : cases) {
        // Fresh for each case, so a reason left by the one before cannot satisfy the check.
        QString error;
        EXPECT_FALSE(StandardMethodCodec::decodeCall(c.bytes, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(StandardMethodCodec, MalformedRepliesBecomeErrorReplies)
{
    QList<Malformed> cases = malformedMessages();
    // A reply starts with a number: 0 is followed by the result, 1 by code, message and details.
    // The added cases break that layout one piece at a time.
    cases.append({"an unknown tag", QCborValue(QCborArray{2, 1}).toCbor()});
    cases.append({"an error without its fields", QCborValue(QCborArray{1, QStringLiteral("code")}).toCbor()});
    cases.append(
        {"an error code that is no text", QCborValue(QCborArray{1, 5, QStringLiteral("m"), QCborValue()}).toCbor()});
    cases.append({"a success without its result", QCborValue(QCborArray{0}).toCbor()});
    for (const Malformed &c : cases) {
        const MethodReply reply = StandardMethodCodec::decodeReply(c.bytes);
        EXPECT_EQ(reply.kind(), MethodReply::Kind::Error) << c.name;
        EXPECT_EQ(reply.errorCode(), QString::fromLatin1(reply_codes::MalformedReply)) << c.name;
    }
}

} // namespace
} // namespace qv
