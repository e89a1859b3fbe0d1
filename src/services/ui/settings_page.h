#pragma once

#include "services/account_info.h"
#include "services/ui/screen_links.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AppSession;
class SegmentedButton;

// "Settings": the demos, the appearance, three web pages, the account actions of a logged-in user
// and the version.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    struct Args {
        // Applies and stores "light", "dark" or "system".
        std::function<QCoro::Task<void>(QString mode)> onThemeChanged;
        QString themeText;
        std::shared_ptr<AppSession> session;
        std::function<void()> refreshHome;
        std::optional<AccountInfo> account;
        bool asDialog = false;
        QString version;
        ScreenLinks links;
    };

    explicit SettingsPage(Args args, QWidget *parent = nullptr);

    QString themeMode() const { return m_themeMode; }
    SegmentedButton *appearance() const { return m_appearance; }

    QCoro::Task<void> changeAppearance(QString mode);
    QCoro::Task<void> openSettingsDemos();
    void showThemeMode(const QString &mode);

private:
    Args m_args;
    QString m_themeMode;
    // The mode the preferences hold, which a refused save shows again.
    QString m_storedThemeMode;
    int m_themeChanges = 0;
    SegmentedButton *m_appearance = nullptr;
};

} // namespace qv
