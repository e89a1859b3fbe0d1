/*
 * Keeps the host's preference entries in m_values, from which reads are answered without a call.
 * load fills that map; the setters and remove all go through write, which changes memory first,
 * then awaits the host and lets settle keep or undo the change. m_pending holds, for each key with
 * writes in flight, the entry to fall back to. The maps have no lock, so calls must not overlap on
 * different threads.
 */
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
    // An empty array passes, because all_of is true for an empty range; an empty list is a valid
    // entry.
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
    // Entries are gathered in a local map, so one bad entry makes the load throw with m_values and
    // m_loaded unchanged. No await stands between here and the swap, so no write can slip in
    // between.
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
    // Set before the next await, so the entries count as loaded while the notice is still on its
    // way.
    m_loaded = true;
    // A host without notices answers "not implemented", which is no notice either.
    const MethodReply notice = co_await m_channel.invoke(QStringLiteral("takeNotice"));
    if (notice.isSuccess() && notice.result().isString())
        m_loadNotice = notice.result().toString();
}

std::optional<QString> PreferencesClient::getString(const QString &key) const
{
    const auto it = m_values.constFind(key);
    // A key that holds a list is answered like an absent one, although containsKey is true for it.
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
    // The items need no check: load and setStringList let nothing but texts into a list.
    for (const QCborValue &v : it->toArray())
        list.append(v.toString());
    return list;
}

QStringList PreferencesClient::keys() const
{
    // QHash keeps no particular order, so the keys are sorted before they leave.
    QStringList keys = m_values.keys();
    keys.sort();
    return keys;
}

QCoro::Task<void> PreferencesClient::write(QString key, std::optional<QCborValue> value, QString method,
                                           QCborValue arguments)
{
    // The reference is used just up to the await. Other writes may change m_pending meanwhile,
    // which can move its entries, so settle looks the record up again.
    Pending &pending = m_pending[key];
    if (pending.writes == 0) {
        // Nothing in flight for this key: memory is what the host holds.
        const auto found = m_values.constFind(key);
        pending.stored = found == m_values.constEnd() ? std::nullopt : std::optional<QCborValue>(*found);
        pending.removedBeforeLoad = m_removedBeforeLoad.contains(key);
    }
    ++pending.writes;
    // The number tells settle whether a later write of the same key has started since.
    const quint64 mine = pending.latest = ++m_writeCount;
    if (value) {
        m_values.insert(key, *value);
        m_removedBeforeLoad.remove(key);
    } else {
        m_values.remove(key);
        // Once loaded, removing the key from memory is enough; before that, the mark keeps load
        // from bringing the stored entry back.
        if (!m_loaded)
            m_removedBeforeLoad.insert(key);
    }
    bool accepted = false;
    // Either way out calls settle once. Without that the count would never return to zero, and
    // later writes would build on an outdated fallback.
    try {
        co_await m_channel.call(method, arguments);
        accepted = true;
    } catch (...) {
        settle(key, mine, false, value);
        throw;
    }
    settle(key, mine, accepted, value);
}

// Ends one write. Say the host holds "a", and "b" and then "c" are written. If "b" is accepted and
// "c" refused, stored becomes "b" and memory goes back to "b". If "b" is refused, it is not the
// latest write, so memory stays at "c" and stored at "a" until the second answer.
void PreferencesClient::settle(const QString &key, quint64 write, bool accepted, const std::optional<QCborValue> &value)
{
    Pending &pending = m_pending[key];
    if (accepted) {
        pending.stored = value;
        // A removal accepted before the load is done must keep its mark if a later write is
        // refused.
        pending.removedBeforeLoad = !value && !m_loaded;
    } else if (pending.latest == write) {
        // The host kept what it had, so memory goes back to it. A refused write that a later one
        // of the same key follows leaves memory to that one: the host takes writes in order.
        if (pending.stored)
            m_values.insert(key, *pending.stored);
        else
            m_values.remove(key);
        if (pending.removedBeforeLoad)
            m_removedBeforeLoad.insert(key);
        else
            m_removedBeforeLoad.remove(key);
    }
    // The last answer drops the record, so the next write takes its fallback from memory again.
    if (--pending.writes == 0)
        m_pending.remove(key);
}

QCoro::Task<void> PreferencesClient::setString(QString key, QString value)
{
    // Built in a statement of its own, because key and value are moved away in the next one and
    // the order in which arguments are evaluated is not fixed.
    QCborValue arguments = callArguments(QStringLiteral("key"), key, QStringLiteral("value"), value);
    co_await write(std::move(key), QCborValue(std::move(value)), QStringLiteral("setString"), std::move(arguments));
}

QCoro::Task<void> PreferencesClient::setStringList(QString key, QStringList value)
{
    // The same array goes to the host and into memory, so both hold the list in one form.
    const QCborArray array = QCborArray::fromStringList(value);
    QCborValue arguments = callArguments(QStringLiteral("key"), key, QStringLiteral("value"), array);
    co_await write(std::move(key), QCborValue(array), QStringLiteral("setStringList"), std::move(arguments));
}

QCoro::Task<void> PreferencesClient::remove(QString key)
{
    QCborValue arguments = callArguments(QStringLiteral("key"), key);
    // No value tells write and settle that the key is to be removed.
    co_await write(std::move(key), std::nullopt, QStringLiteral("remove"), std::move(arguments));
}

} // namespace qv
