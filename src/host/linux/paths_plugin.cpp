#include "host/linux/paths_plugin.h"

#include "platform/channel/channel_names.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

MethodReply unavailable(const QString &path, const QString &why)
{
    return MethodReply::error(reply_codes::Unavailable, QStringLiteral("the temporary directory %1 %2").arg(path, why));
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

void PathsPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<PathsPlugin>(registrar->messenger()));
}

PathsPlugin::PathsPlugin(BinaryMessenger &messenger, QString systemTemporaryDirectory)
    : m_channel(messenger, channels::paths()), m_base(std::move(systemTemporaryDirectory))
{
    m_channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method != QLatin1String("getTemporaryDirectory"))
            co_return MethodReply::notImplemented();
        const QString base = m_base.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) : m_base;
        co_return privateTemporaryDirectory(base);
    });
}

PathsPlugin::~PathsPlugin()
{
    m_channel.setMethodCallHandler({});
}

MethodReply PathsPlugin::privateTemporaryDirectory(const QString &base)
{
    const QString path = QDir::cleanPath(base + QStringLiteral("/quorvellan-") + QString::number(getuid()));
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return unavailable(path, QStringLiteral("cannot be created: ") + systemError());
    struct stat info { };
    // lstat: a symbolic link planted at this path by someone else is refused, not followed.
    if (lstat(native.constData(), &info) != 0)
        return unavailable(path, QStringLiteral("cannot be read: ") + systemError());
    if (!S_ISDIR(info.st_mode))
        return unavailable(path, QStringLiteral("is not a directory"));
    if (info.st_uid != getuid())
        return unavailable(path, QStringLiteral("belongs to another user"));
    if ((info.st_mode & 077) != 0 && chmod(native.constData(), 0700) != 0)
        return unavailable(path, QStringLiteral("cannot be made private: ") + systemError());
    return MethodReply::success(path);
}

} // namespace qv
