#pragma once

#include "ui/common/theme/color_scheme.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusMessage;
class QVariant;

namespace qv {

// The desktop's colour scheme as its settings portal (org.freedesktop.portal.Settings,
// "org.freedesktop.appearance" "color-scheme") tells it, read and followed without blocking: the
// value is asked for once and then taken from the portal's change signal. Nothing is known before
// the first answer, and nothing ever is without a bus or a portal.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);

    // Dark or light while the desktop prefers one; none before it answered, without a portal, or
    // while it has no preference.
    std::optional<Brightness> brightness() const { return m_brightness; }

signals:
    // brightness() became another.
    void changed();

private slots:
    void settingChanged(const QDBusMessage &message);

private:
    // Asks with ReadOne; a portal that knows only the older Read is asked again with it.
    void ask(const QString &method);
    void take(const QVariant &value);

    QDBusConnection m_bus;
    std::optional<Brightness> m_brightness;
};

// Follows the desktop's colour scheme through its settings portal on `bus` (start-up passes the
// session bus) in place of any bus followed before: systemBrightness() answers with the desktop's
// preference once it is known, and each change reaches onSystemBrightnessChange. Never blocks;
// without a bus or a portal the scheme stays what the start picked.
void followDesktopColorScheme(const QDBusConnection &bus);

} // namespace qv
