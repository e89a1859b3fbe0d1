#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace qv {

class BinaryMessenger;
class PathsClient;
class WakelockClient;

// The platform plug-ins the run screens use: the screen wake lock while a run dialog is open, and
// the temporary directory whose "data" folder holds the staged output files.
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
// Where the run's output files are staged: "data" under the temporary directory.
QCoro::Task<QString> stagingDirectory();

} // namespace qv
