#include "host/linux/preferences_plugin.h"

#include "host/plugin_arguments.h"

#include "core/files/write_failure.h"

#include "platform/channel/channel_names.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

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

// Program documents nest at most this deep (the App's JSON reader holds the same limit, which the
// host does not link); Qt's reader would build up to 1024 levels first.
constexpr int kNestingLimit = 200;

// Whether the arrays and objects of a JSON text nest deeper than kNestingLimit; brackets inside
// strings do not count. One pass over the bytes, before anything is built.
bool nestsTooDeep(const QByteArray &text)
{
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '"':
            // Skips the string, an escaped character at a time.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            break;
        case '[':
        case '{':
            if (++depth > kNestingLimit)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

// A name beside `path` that no file has yet, for keeping an unreadable file aside.
QString asideName(const QString &path)
{
    const QFileInfo info(path);
    const QString stem = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("-%1.json").arg(n);
    return name;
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
    const std::optional<QString> why = read(file);
    if (!why)
        return std::nullopt;
    // Kept aside rather than replaced by the next write, so that whatever it still holds can be
    // recovered by hand; the program goes on with defaults. A file that cannot even be moved stays
    // where it is and every call fails with its reason, since a write would overwrite it.
    const QString aside = asideName(m_filePath);
    if (!QFile::rename(m_filePath, aside))
        return MethodReply::error(Unreadable, QStringLiteral("the preferences file %1 %2")
                                                  .arg(QDir::toNativeSeparators(m_filePath), *why));
    qWarning().noquote() << "the preferences file" << m_filePath << *why << "- kept as" << aside;
    m_notice = QStringLiteral("The saved settings could not be read, so the program started with default "
                              "settings. The unreadable file was kept as %1.")
                   .arg(QDir::toNativeSeparators(aside));
    m_document = QJsonObject();
    return std::nullopt;
}

std::optional<QString> PreferencesPlugin::read(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be opened: ") + file.errorString();
    const QByteArray text = file.readAll();
    file.close();
    if (nestsTooDeep(text))
        return QStringLiteral("nests arrays and objects deeper than %1 levels").arg(kNestingLimit);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("is not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
    if (!document.isObject())
        return QStringLiteral("does not hold a JSON object");
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!isStorable(it.value()))
            return QStringLiteral("holds a value that is neither a text nor a list of texts under \"%1\"")
                .arg(it.key());
    }
    m_document = object;
    return std::nullopt;
}

std::optional<MethodReply> PreferencesPlugin::store(const QJsonObject &document)
{
    const QString directory = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(directory))
        return MethodReply::error(WriteFailed, QStringLiteral("cannot create %1").arg(directory));
    const auto failure = [this](const QString &why) {
        return MethodReply::error(WriteFailed, QStringLiteral("The settings could not be saved to %1: %2")
                                                   .arg(QDir::toNativeSeparators(m_filePath), why));
    };
    QSaveFile file(m_filePath);
    // Written in place, the file would hold half a document after a failure.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    // Local pipelines may carry keys in their request headers: the file is the user's alone. Set
    // on the temporary file, which the commit renames into place, and over whatever mode an older
    // file had.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return failure(file.errorString());
    }
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // The bytes go through a buffer: a full device may show only at the flush. Either way the
    // old file stays as it was.
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || !file.flush()) {
        const QString why = writeFailureReason(file, bytes.size() - std::max<qint64>(written, 0));
        file.cancelWriting();
        return failure(why);
    }
    if (!file.commit())
        return failure(writeFailureReason(file, 1));
    m_document = document;
    return std::nullopt;
}

QCoro::Task<MethodReply> PreferencesPlugin::handle(MethodCall call)
{
    const QString method = call.method;
    if (method == QLatin1String("takeNotice")) {
        // Once: what the program should tell the user about how the preferences were read.
        const std::optional<QString> notice = std::exchange(m_notice, std::nullopt);
        co_return MethodReply::success(notice ? QCborValue(*notice) : QCborValue(QCborValue::Null));
    }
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
