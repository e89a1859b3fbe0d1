#include "platform/clients/preferences_client.h"

#include "platform/channel/channel_names.h"
#include "platform/clients/client_replies.h"

#include <QCborArray>
#include <QCborMap>

#include <algorithm>

namespace qv {
namespace {

bool isTextList(const QCborValue &value)
{
    if (!value.isArray())
        return false;
    const QCborArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QCborValue &v) { return v.isString(); });
}

} // namespace

PreferencesClient::PreferencesClient(BinaryMessenger &messenger) : m_channel(messenger, channels::preferences()) { }

QCoro::Task<void> PreferencesClient::load()
{
    const QString channel = m_channel.name();
    const QCborValue result = co_await m_channel.call(QStringLiteral("getAll"));
    if (!result.isMap())
        client_replies::malformed(channel, QStringLiteral("a map of entries"));
    QHash<QString, QCborValue> values;
    const QCborMap map = result.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QCborValue value = it.value();
        if (!it.key().isString() || !(value.isString() || isTextList(value)))
            client_replies::malformed(channel, QStringLiteral("texts or lists of texts"));
        values.insert(it.key().toString(), value);
    }
    // Writes started before the load finished win over what was stored.
    for (const QString &key : std::as_const(m_removedBeforeLoad))
        values.remove(key);
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        values.insert(it.key(), it.value());
    m_removedBeforeLoad.clear();
    m_values = std::move(values);
    m_loaded = true;
    // A host without notices answers "not implemented", which is no notice either.
    const MethodReply notice = co_await m_channel.invoke(QStringLiteral("takeNotice"));
    if (notice.isSuccess() && notice.result().isString())
        m_loadNotice = notice.result().toString();
}

std::optional<QString> PreferencesClient::getString(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || !it->isString())
        return std::nullopt;
    return it->toString();
}

std::optional<QStringList> PreferencesClient::getStringList(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || !it->isArray())
        return std::nullopt;
    QStringList list;
    for (const QCborValue &v : it->toArray())
        list.append(v.toString());
    return list;
}

QStringList PreferencesClient::keys() const
{
    QStringList keys = m_values.keys();
    keys.sort();
    return keys;
}

QCoro::Task<void> PreferencesClient::setString(QString key, QString value)
{
    m_values.insert(key, value);
    m_removedBeforeLoad.remove(key);
    co_await m_channel.call(QStringLiteral("setString"),
                            callArguments(QStringLiteral("key"), key, QStringLiteral("value"), value));
}

QCoro::Task<void> PreferencesClient::setStringList(QString key, QStringList value)
{
    const QCborArray array = QCborArray::fromStringList(value);
    m_values.insert(key, array);
    m_removedBeforeLoad.remove(key);
    co_await m_channel.call(QStringLiteral("setStringList"),
                            callArguments(QStringLiteral("key"), key, QStringLiteral("value"), array));
}

QCoro::Task<void> PreferencesClient::remove(QString key)
{
    m_values.remove(key);
    if (!m_loaded)
        m_removedBeforeLoad.insert(key);
    co_await m_channel.call(QStringLiteral("remove"), callArguments(QStringLiteral("key"), key));
}

} // namespace qv
