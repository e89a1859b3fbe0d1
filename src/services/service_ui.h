#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qv {

class AppSession;

// How the services reach the screen. The dialogs and the login page are widgets, so services/ui
// installs them here at start-up; until then (and in headless tools) the services print instead.
struct ServiceUi {
    // Shows the "Error" dialog with `message` over `context`; completes when the user closed it.
    std::function<QCoro::Task<void>(QObject *context, QString message)> showError;
    // Pushes the login page for `session` onto the navigation of `context`, in its dialog form when
    // `wide`; completes when the page closes, whether the user logged in or not.
    std::function<QCoro::Task<void>(QObject *context, std::shared_ptr<AppSession> session, bool wide)> openLogin;
};

// Replaces the installed hooks (an empty member uninstalls that hook).
void installServiceUi(ServiceUi ui);
const ServiceUi &serviceUi();

// Backend text as the dialogs show it: plain text cut to a readable length.
QString readableServiceText(const QString &text);

// Writes one line to the standard output, where failures of background work are reported.
void printServiceLine(const QString &line);

// The error dialog over `context` when the hook is installed and `context` is not null, else the
// message printed. Never throws for a dialog that cannot be shown.
QCoro::Task<void> showServiceError(QObject *context, QString message);

} // namespace qv
