#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace qv {

class BinaryMessenger;
class PathsClient;
class WakelockClient;

// The platform plug-ins the run screens use: the screen wake lock while a run dialog is open, and
// the temporary directory that holds this copy of the program's staging folder.
struct RunPlatform {
    std::shared_ptr<WakelockClient> wakelock;
    std::shared_ptr<PathsClient> paths;
};

// Connects the run screens to the plug-ins of `messenger` (start-up; tests give their fake's).
void setRunPlatform(BinaryMessenger &messenger);
const RunPlatform &runPlatform();

// Turns the wake lock on or off; a plug-in failure is printed, never thrown.
QCoro::Task<void> setWakelock(bool enabled);
// The platform's temporary directory; throws PlatformException when there is none (or no
// platform was connected).
QCoro::Task<QString> runTemporaryDirectory();
// This copy of the program's own folder in the temporary directory: "run-" and six letters or
// digits, made on first use and held (RunStagingFolder) until the program ends, so that another copy
// of the program on the same profile never takes it for a stale one. Throws PlatformException as
// runTemporaryDirectory does, and std::runtime_error when the folder cannot be made.
QCoro::Task<QString> runProcessDirectory();
// The name of the process folders' start ("run-"), for the start-up's removal of stale ones.
QString runProcessDirectoryPrefix();
// Where the run's output files are staged: "data" under runProcessDirectory.
QCoro::Task<QString> stagingDirectory();

} // namespace qv
