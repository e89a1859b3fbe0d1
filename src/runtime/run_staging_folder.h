#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace qv {

// A folder in which one run, or one copy of the program, stages its output files, marked as in
// use for as long as this object lives: the lock file ".lock" inside it is held with an advisory
// lock (flock), which the system lets go however the process ends, a kill included. A folder of
// the same kind whose lock anyone can take is one nobody uses any more: removeStale removes it.
// The lock is the process's open file, not its id, so neither a reused process id nor a copy of the
// program on another machine sharing the folder makes a live folder look stale.
class RunStagingFolder {
public:
    // Creates the folder `prefix` + six random letters and digits inside `parent` and holds its
    // lock. Throws std::runtime_error naming the folder and the system's reason when it cannot.
    static std::unique_ptr<RunStagingFolder> create(const QString &parent, const QString &prefix);

    // Removes every folder `prefix` + six letters or digits inside `parent` whose lock can be
    // taken, the lock held until it is gone; a folder another process (or this one) holds stays.
    // Gives the names of the folders removed. A folder that cannot be removed whole is only left.
    static QStringList removeStale(const QString &parent, const QString &prefix);

    // Removes the folder with all it holds, then lets the lock go.
    ~RunStagingFolder();
    RunStagingFolder(const RunStagingFolder &) = delete;
    RunStagingFolder &operator=(const RunStagingFolder &) = delete;

    QString path() const { return m_path; }

private:
    RunStagingFolder(QString path, int lock) : m_path(std::move(path)), m_lock(lock) { }

    QString m_path;
    int m_lock = -1;
};

} // namespace qv
