#pragma once

#include "platform/channel/method_channel.h"

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>
#include <utility>

namespace qv {

// The App's persistent key-value preferences: texts and lists of texts. `load` reads every entry
// once; from then on reads answer from memory, and every write changes memory at once (so later
// reads see it) and completes when the host has stored it. A write the host refuses is undone in
// memory before its failure reaches the caller, so memory always ends as the file is.
class PreferencesClient {
public:
    explicit PreferencesClient(BinaryMessenger &messenger);

    QCoro::Task<void> load();
    bool isLoaded() const { return m_loaded; }
    // What the host had to tell about the load (a stored file it could not read and replaced by
    // defaults), given once; nothing when all was well or the host has nothing to say.
    std::optional<QString> takeLoadNotice() { return std::exchange(m_loadNotice, std::nullopt); }

    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const { return m_values.contains(key); }
    // Sorted, so that callers see a stable order.
    QStringList keys() const;

    QCoro::Task<void> setString(QString key, QString value);
    QCoro::Task<void> setStringList(QString key, QStringList value);
    QCoro::Task<void> remove(QString key);

private:
    // The change in memory, the host's call, and the change undone when the host refuses it.
    // `value`: the new entry; none: the key is removed.
    QCoro::Task<void> write(QString key, std::optional<QCborValue> value, QString method, QCborValue arguments);
    void settle(const QString &key, quint64 write, bool accepted, const std::optional<QCborValue> &value);

    MethodChannel m_channel;
    QHash<QString, QCborValue> m_values;
    // Keys removed before the load finished; the load must not bring them back.
    QSet<QString> m_removedBeforeLoad;
    // Keys with writes in flight: how many, the number of the latest, and the entry as the host
    // last confirmed it (none: absent), which a refused latest write restores.
    struct Pending {
        int writes = 0;
        quint64 latest = 0;
        std::optional<QCborValue> stored;
        bool removedBeforeLoad = false;
    };
    QHash<QString, Pending> m_pending;
    quint64 m_writeCount = 0;
    bool m_loaded = false;
    std::optional<QString> m_loadNotice;
};

} // namespace qv
