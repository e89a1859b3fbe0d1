/*
 * Keeps one process-wide pair of platform clients and builds the run screens' wake lock and
 * directory calls on it. setRunPlatform replaces the pair, and the coroutines look it up anew at
 * each call. The directory functions form a chain: stagingDirectory extends the path of
 * runProcessDirectory, which makes its folder inside runTemporaryDirectory.
 */
#include "runtime/ui/run_platform.h"

#include "platform/channel/platform_exception.h"
#include "platform/clients/paths_client.h"
#include "platform/clients/wakelock_client.h"
#include "runtime/run_staging_folder.h"

#include <QDebug>
#include <QFileInfo>

#include <exception>

namespace qv {

namespace {

RunPlatform &slot()
{
    static RunPlatform platform;
    return platform;
}

} // namespace

void setRunPlatform(BinaryMessenger &messenger)
{
    slot() = RunPlatform{std::make_shared<WakelockClient>(messenger), std::make_shared<PathsClient>(messenger)};
}

const RunPlatform &runPlatform()
{
    return slot();
}

QCoro::Task<void> setWakelock(bool enabled)
{
    // Held for the call: the platform may be reconnected while it is under way.
    const std::shared_ptr<WakelockClient> client = runPlatform().wakelock;
    // Null until setRunPlatform has run; the request is then dropped without a message.
    if (!client)
        co_return;
    try {
        if (enabled) {
            auto task = client->enable();
            co_await task;
        } else {
            auto task = client->disable();
            co_await task;
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << "wake lock:" << e.what();
    }
}

QCoro::Task<QString> runTemporaryDirectory()
{
    const std::shared_ptr<PathsClient> client = runPlatform().paths;
    if (!client)
        throw PlatformException(QStringLiteral("no-platform"), QStringLiteral("No temporary directory is available."));
    auto task = client->temporaryDirectory();
    co_return co_await task;
}

QString runProcessDirectoryPrefix()
{
    return QStringLiteral("run-");
}

QCoro::Task<QString> runProcessDirectory()
{
    auto task = runTemporaryDirectory();
    const QString base = co_await task;
    // One for the program's life; made anew only when the temporary directory changed or the
    // folder went (a test's temporary directory, a system cleaner).
    static std::unique_ptr<RunStagingFolder> folder;
    static QString folderBase;
    if (!folder || folderBase != base || !QFileInfo(folder->path()).isDir()) {
        // The old folder object goes before its successor is made. If create throws, `folder`
        // stays null, so the next call tries again instead of returning a stale path.
        folder.reset();
        folder = RunStagingFolder::create(base, runProcessDirectoryPrefix());
        folderBase = base;
    }
    co_return folder->path();
}

QCoro::Task<QString> stagingDirectory()
{
    auto task = runProcessDirectory();
    const QString directory = co_await task;
    // Only the path is put together here; this step does not create "data" itself.
    co_return directory + QStringLiteral("/data");
}

} // namespace qv
