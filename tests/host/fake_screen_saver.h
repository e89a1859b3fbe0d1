#pragma once

#include <QObject>
#include <QStringList>

namespace qv::test {

// Stands in for the desktop's screensaver on a private bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QList<uint> active;
    QStringList applications;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &)
    {
        applications.append(application);
        active.append(m_next);
        return m_next++;
    }
    void UnInhibit(uint cookie) { active.removeAll(cookie); }

private:
    uint m_next = 41;
};

} // namespace qv::test
