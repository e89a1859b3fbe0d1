#pragma once

#include <QApplication>

namespace qv {

// Answers the application's questions about its own life.
class AppDelegate {
public:
    // Closing the main window quits the application.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // Makes `application` follow the answers above.
    void attach(QApplication &application) const;
};

} // namespace qv
