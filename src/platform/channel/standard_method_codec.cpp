/*
 * Turns calls and replies into CBOR arrays and back, without keeping any state. Encoding goes
 * through toBytes, which rebuilds the whole value with lone surrogates replaced and then
 * serialises it. Decoding goes through readSingleItem, which turns away broken, trailing or
 * ambiguous input, and then checks the shape of the array. An empty byte array is the one message
 * outside CBOR: it means "not implemented" in both directions.
 */
#include "platform/channel/standard_method_codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>

#include <algorithm>

namespace qv {
namespace {

// The tags are the first element of a reply array: encodeReply writes them and decodeReply
// branches on them, so a change here breaks peers that still use the old numbers.
constexpr qint64 SuccessTag = 0;
constexpr qint64 ErrorTag = 1;

// Whether some map inside the value holds one key twice. Such a map is no valid CBOR: which of
// its values a reader sees is up to the reader, and encoding it again keeps one of them.
bool holdsARepeatedKey(const QCborValue &value)
{
    if (value.isArray()) {
        for (const QCborValue &item : value.toArray())
            if (holdsARepeatedKey(item))
                return true;
    } else if (value.isMap()) {
        const QCborMap map = value.toMap();
        QList<QCborValue> keys;
        keys.reserve(map.size());
        for (auto it = map.begin(); it != map.end(); ++it) {
            // Keys are searched as well as values, since CBOR lets an array or a map be a key.
            if (holdsARepeatedKey(it.key()) || holdsARepeatedKey(it.value()))
                return true;
            keys.append(it.key());
        }
        // Sorting puts equal keys side by side, so comparing neighbours is enough: b, a, b becomes
        // a, b, b, and the second pair matches.
        std::sort(keys.begin(), keys.end(), [](const QCborValue &a, const QCborValue &b) { return a.compare(b) < 0; });
        for (qsizetype i = 1; i < keys.size(); ++i)
            if (keys[i - 1].compare(keys[i]) == 0)
                return true;
    } else if (value.isTag()) {
        // A tag can wrap an array or a map, so the search goes on inside it.
        return holdsARepeatedKey(value.taggedValue());
    }
    return false;
}

// Exactly one CBOR item and nothing after it.
std::optional<QCborValue> readSingleItem(const QByteArray &bytes, QString *error)
{
    QCborStreamReader reader(bytes);
    QCborValue value = QCborValue::fromCbor(reader);
    // The error is tested before the value is used, because a failed read may leave an incomplete
    // value behind.
    if (reader.lastError() != QCborError::NoError) {
        if (error)
            *error = reader.lastError().toString();
        return std::nullopt;
    }
    // fromCbor stops after the first item. For the two bytes 01 02 it reads the number 1 and
    // stands at offset 1 of 2, so the message is refused.
    if (reader.currentOffset() != bytes.size()) {
        if (error)
            *error = QStringLiteral("unexpected bytes after the message");
        return std::nullopt;
    }
    if (holdsARepeatedKey(value)) {
        if (error)
            *error = QStringLiteral("a map in the message holds one key twice");
        return std::nullopt;
    }
    return value;
}

// Lone surrogates have no UTF-8 form; they travel as U+FFFD (the encoder alone would write "?").
bool hasLoneSurrogate(const QString &text)
{
    // A high surrogate directly followed by a low one is a sound pair and is stepped over as a
    // whole. In D83D DE00 nothing is found; in DE00 D83D the first unit already counts as lone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

QString withoutLoneSurrogates(QString text)
{
    // Checking first spares sound texts the copy that writing into a shared string would make.
    if (!hasLoneSurrogate(text))
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// Rebuilds the value from the leaves up: texts are repaired, arrays, maps (keys included) and
// tagged values are rebuilt around their encodable contents, and other kinds pass through
// unchanged.
QCborValue encodable(const QCborValue &value)
{
    if (value.isString())
        return withoutLoneSurrogates(value.toString());
    if (value.isArray()) {
        QCborArray array;
        for (const QCborValue &item : value.toArray())
            array.append(encodable(item));
        return array;
    }
    if (value.isMap()) {
        QCborMap map;
        const QCborMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(encodable(it.key()), encodable(it.value()));
        return map;
    }
    if (value.isTag())
        return QCborValue(value.tag(), encodable(value.taggedValue()));
    return value;
}

QByteArray toBytes(const QCborArray &array)
{
    return encodable(QCborValue(array)).toCbor();
}

} // namespace

QByteArray StandardMethodCodec::encodeCall(const MethodCall &call)
{
    return toBytes(QCborArray{call.method, call.arguments});
}

std::optional<MethodCall> StandardMethodCodec::decodeCall(const QByteArray &bytes, QString *error)
{
    const std::optional<QCborValue> item = readSingleItem(bytes, error);
    if (!item)
        return std::nullopt;
    // toArray gives an empty array when the item is none, so it can be called before the isArray
    // test below.
    const QCborArray array = item->toArray();
    if (!item->isArray() || array.size() != 2 || !array.at(0).isString()) {
        if (error)
            *error = QStringLiteral("a call is an array of a method name and its arguments");
        return std::nullopt;
    }
    return MethodCall{array.at(0).toString(), array.at(1)};
}

QByteArray StandardMethodCodec::encodeReply(const MethodReply &reply)
{
    switch (reply.kind()) {
    case MethodReply::Kind::Success: return toBytes(QCborArray{SuccessTag, reply.result()});
    case MethodReply::Kind::Error: {
        // A null message travels as CBOR null, while an empty but non-null one is sent as a text.
        const QCborValue message =
            reply.errorMessage().isNull() ? QCborValue(QCborValue::Null) : QCborValue(reply.errorMessage());
        return toBytes(QCborArray{ErrorTag, reply.errorCode(), message, reply.errorDetails()});
    }
    // Leaves the switch for the empty byte array below, which decodeReply reads as "not
    // implemented".
    case MethodReply::Kind::NotImplemented: break;
    }
    return {};
}

MethodReply StandardMethodCodec::decodeReply(const QByteArray &bytes)
{
    // This has to come before readSingleItem, which would report empty input as a malformed reply.
    if (bytes.isEmpty())
        return MethodReply::notImplemented();
    QString error;
    const std::optional<QCborValue> item = readSingleItem(bytes, &error);
    if (!item)
        return MethodReply::error(reply_codes::MalformedReply, error);
    const QCborArray array = item->toArray();
    // The isInteger test matters because toInteger gives 0 for a text, for example, and 0 is the
    // success tag.
    if (item->isArray() && !array.isEmpty() && array.at(0).isInteger()) {
        const qint64 tag = array.at(0).toInteger();
        if (tag == SuccessTag && array.size() == 2)
            return MethodReply::success(array.at(1));
        // The sizes must match exactly, so [0] and [1, "code"] both fall through to the malformed
        // reply. A null message becomes a null QString, since toString falls back to its default.
        if (tag == ErrorTag && array.size() == 4 && array.at(1).isString()
            && (array.at(2).isString() || array.at(2).isNull()))
            return MethodReply::error(array.at(1).toString(), array.at(2).toString(), array.at(3));
    }
    return MethodReply::error(reply_codes::MalformedReply, QStringLiteral("a reply is a success or an error array"));
}

} // namespace qv
