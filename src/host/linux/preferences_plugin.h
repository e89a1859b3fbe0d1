#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

#include <QFile>
#include <QJsonObject>

#include <optional>

namespace qv {

// Persistent preferences as one JSON document (an object of texts and lists of texts) in the
// user's configuration directory, replaced atomically on every change: a write that fails keeps
// the old file and answers with the cause. A document that cannot be read is moved aside under a
// new name and the preferences start empty; "takeNotice" answers once with a text that says so.
class PreferencesPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);
    // <configuration directory>/quorvellan/preferences.json
    static QString defaultFilePath();

    explicit PreferencesPlugin(BinaryMessenger &messenger, QString filePath = defaultFilePath());
    ~PreferencesPlugin() override;

    const QString &filePath() const { return m_filePath; }

private:
    QCoro::Task<MethodReply> handle(MethodCall call);
    // The document as stored, read once; an error reply when it cannot be read.
    std::optional<MethodReply> ensureLoaded();
    // Reads the stored document into m_document; what is wrong with it when it cannot be read.
    std::optional<QString> read(QFile &file);
    std::optional<MethodReply> store(const QJsonObject &document);

    MethodChannel m_channel;
    QString m_filePath;
    std::optional<QJsonObject> m_document;
    std::optional<QString> m_notice;
};

} // namespace qv
