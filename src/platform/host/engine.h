#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/host/messenger_bridge.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace qv {

// Host side: finds the App library, resolves its entry and runs it with the messenger and the
// root view to fill. The library stays loaded for the rest of the process.
class Engine : public QObject {
    Q_OBJECT

public:
    Engine(BinaryMessenger &messenger, QWidget *rootView, QObject *parent = nullptr);
    ~Engine() override;

    // Where the App library may be, first match wins: beside the executable (the build tree),
    // in ../lib (an installed tree), in the bundle's Frameworks on macOS.
    static QStringList appLibraryCandidates(const QString &executableDir);

    // The location the App starts at, handed over as given; the App decides what it means. Set
    // before run().
    void setStartLocation(const QString &location) { m_startLocation = location; }

    // Loads and runs the App once; a failure is shown in the root view and printed.
    bool run();
    bool hasRun() const { return m_ran; }
    const QString &errorString() const { return m_error; }
    const QString &libraryPath() const { return m_libraryPath; }

private:
    void fail(const QString &message);

    BinaryMessenger &m_messenger;
    QPointer<QWidget> m_rootView;
    std::unique_ptr<MessengerBridge> m_bridge;
    QLibrary m_library;
    QString m_libraryPath;
    QString m_startLocation;
    QString m_error;
    bool m_ran = false;
};

} // namespace qv
