#pragma once

// A recording stand-in for the dialogs and the login page of services/ui: installed while it lives.
// Link qv_services to use it.

#include "services/app_session.h"
#include "services/service_ui.h"

#include <QCoro/QCoroTimer>

#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace qv::test {

class FakeServiceUi {
public:
    struct Login {
        std::weak_ptr<AppSession> session;
        bool wide = false;
    };

    QStringList errors; // every error dialog's message, in order
    QList<Login> logins;
    // What the login page does before it closes (a login: setSessionToken); nothing closes it at once,
    // as a cancelled page.
    std::function<QCoro::Task<void>(std::shared_ptr<AppSession> session)> onLogin;
    // While set, an opened login page stays open (after onLogin) until it is cleared.
    bool holdLogin = false;
    // True while a login page is open.
    bool loginOpen = false;

    FakeServiceUi()
    {
        ServiceUi ui;
        ui.showError = [this](QObject *, QString message) -> QCoro::Task<void> {
            errors.append(message);
            co_return;
        };
        ui.openLogin = [this](QObject *, std::shared_ptr<AppSession> session, bool wide) -> QCoro::Task<void> {
            logins.append(Login{session, wide});
            loginOpen = true;
            if (onLogin)
                co_await onLogin(session);
            while (holdLogin)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            loginOpen = false;
        };
        installServiceUi(std::move(ui));
    }
    ~FakeServiceUi() { installServiceUi({}); }

    FakeServiceUi(const FakeServiceUi &) = delete;
    FakeServiceUi &operator=(const FakeServiceUi &) = delete;
};

} // namespace qv::test
