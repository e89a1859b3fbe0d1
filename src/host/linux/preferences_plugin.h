#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

#include <QJsonObject>

#include <optional>

namespace qv {

// Persistent preferences as one JSON document (an object of texts and lists of texts) in the
// user's configuration directory, replaced atomically on every change. A document that cannot
// be read is never overwritten: reads and writes fail with its reason until it is mended.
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
    std::optional<MethodReply> store(const QJsonObject &document);

    MethodChannel m_channel;
    QString m_filePath;
    std::optional<QJsonObject> m_document;
};

} // namespace qv
