#include "host/linux/preferences_plugin.h"

#include "host/plugin_arguments.h"

#include "platform/channel/channel_names.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace qv {
namespace {

constexpr const char *Unreadable = "unreadable";
constexpr const char *WriteFailed = "write-failed";

bool isStorable(const QJsonValue &value)
{
    if (value.isString())
        return true;
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isString(); });
}

} // namespace

void PreferencesPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<PreferencesPlugin>(registrar->messenger()));
}

QString PreferencesPlugin::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quorvellan/preferences.json");
}

PreferencesPlugin::PreferencesPlugin(BinaryMessenger &messenger, QString filePath)
    : m_channel(messenger, channels::preferences()), m_filePath(std::move(filePath))
{
    m_channel.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

PreferencesPlugin::~PreferencesPlugin()
{
    m_channel.setMethodCallHandler({});
}

std::optional<MethodReply> PreferencesPlugin::ensureLoaded()
{
    if (m_document)
        return std::nullopt;
    QFile file(m_filePath);
    if (!file.exists()) {
        m_document = QJsonObject();
        return std::nullopt;
    }
    const auto failure = [this](const QString &why) {
        return MethodReply::error(
            Unreadable, QStringLiteral("the preferences file %1 %2").arg(QDir::toNativeSeparators(m_filePath), why));
    };
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot be opened: ") + file.errorString());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return failure(
            QStringLiteral("is not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        return failure(QStringLiteral("does not hold a JSON object"));
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!isStorable(it.value()))
            return failure(QStringLiteral("holds a value that is neither a text nor a list of texts "
                                          "under \"%1\"")
                               .arg(it.key()));
    }
    m_document = object;
    return std::nullopt;
}

std::optional<MethodReply> PreferencesPlugin::store(const QJsonObject &document)
{
    const QString directory = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(directory))
        return MethodReply::error(WriteFailed, QStringLiteral("cannot create %1").arg(directory));
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return MethodReply::error(WriteFailed,
                                  QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString()));
    file.write(QJsonDocument(document).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return MethodReply::error(WriteFailed,
                                  QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString()));
    m_document = document;
    return std::nullopt;
}

QCoro::Task<MethodReply> PreferencesPlugin::handle(MethodCall call)
{
    const QString method = call.method;
    if (method != QLatin1String("getAll") && method != QLatin1String("setString")
        && method != QLatin1String("setStringList") && method != QLatin1String("remove"))
        co_return MethodReply::notImplemented();
    if (std::optional<MethodReply> failure = ensureLoaded())
        co_return *failure;
    if (method == QLatin1String("getAll"))
        co_return MethodReply::success(QCborMap::fromJsonObject(*m_document));

    const std::optional<QString> key = plugin_arguments::text(call, QStringLiteral("key"));
    if (!key)
        co_return plugin_arguments::invalid(call, QStringLiteral("a key"));
    QJsonObject document = *m_document;
    const QCborValue value = call.arguments.toMap().value(QStringLiteral("value"));
    if (method == QLatin1String("setString")) {
        if (!value.isString())
            co_return plugin_arguments::invalid(call, QStringLiteral("a text value"));
        document.insert(*key, value.toString());
    } else if (method == QLatin1String("setStringList")) {
        const QJsonValue list = value.toJsonValue();
        if (!value.isArray() || !isStorable(list))
            co_return plugin_arguments::invalid(call, QStringLiteral("a list of texts"));
        document.insert(*key, list);
    } else {
        document.remove(*key);
    }
    if (std::optional<MethodReply> failure = store(document))
        co_return *failure;
    co_return MethodReply::success();
}

} // namespace qv
