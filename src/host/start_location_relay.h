#pragma once

#include "platform/channel/binary_messenger.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace qv {

// Brings the window of the running copy to the front for a later start of the program on the same
// profile, and hands that start's location to the App, which opens a share link and ignores anything
// else. A location that comes while the App is still starting waits until the App takes it.
class StartLocationRelay : public QObject {
    Q_OBJECT

public:
    StartLocationRelay(BinaryMessenger &messenger, QWidget *window, QObject *parent = nullptr);

    void relay(const QString &location);

private:
    void deliver(QString location, int attemptsLeft);

    BinaryMessenger &m_messenger;
    QPointer<QWidget> m_window;
};

} // namespace qv
