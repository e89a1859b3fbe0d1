#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

namespace qv {

// One running copy of the program per profile. The first start of a profile holds a lock in the
// profile's folder for as long as it runs and listens on a local socket only its user can reach; a
// later start hands its start location to that copy and ends. The lock is an advisory lock on an
// open file, which the system drops with the process however it ends: a killed copy never blocks
// the next start. Two starts at the same moment get one lock between them; the other one hands over.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        first,      // this copy holds the profile and listens for later starts
        handedOver, // another copy runs on the profile and took the location: this one ends
        unguarded,  // the lock cannot be had at all (see failure()): this copy runs on its own
        noAnswer,   // another copy holds the profile but took nothing within the patience given
    };

    // `directory`: the profile's folder, the one that holds the preferences file.
    explicit SingleInstance(QString directory, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The folder of the preferences file of the user's configuration.
    static QString defaultDirectory();

    // Takes the profile, or hands `location` (may be empty) to the copy that has it, waiting up to
    // `patience` for one that is still starting (or for its lock, should it end meanwhile). Blocks;
    // called once, before the window is built.
    Claim claim(const QString &location, std::chrono::milliseconds patience);

    // Why the lock or the socket could not be had; empty when nothing went wrong.
    const QString &failure() const { return m_failure; }
    // Where later starts reach this copy.
    const QString &socketPath() const { return m_socketPath; }

signals:
    // A later start handed over its location (empty: it was started without one).
    void locationReceived(const QString &location);

private:
    enum class Lock { taken, held, unavailable };
    Lock tryLock();
    void listen();
    bool handOver(const QString &location, std::chrono::milliseconds wait) const;
    void accept();

    QString m_directory;
    QString m_socketPath;
    QString m_failure;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

} // namespace qv
