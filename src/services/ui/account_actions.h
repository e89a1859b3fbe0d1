#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

namespace qv {

class AppSession;

// Forgets the session token (the local store at once), closes the settings page that `context`
// is in and refreshes the home page. The identity service is not told.
void logOut(QWidget *context, std::shared_ptr<AppSession> session, std::function<void()> refreshHome);

// "Confirm" asks first; only a confirmed deletion sends DELETE "/v1/accounts/me", then logs out,
// closes the settings page and refreshes the home page.
QCoro::Task<void> deleteAccountWithConfirm(QWidget *context, std::shared_ptr<AppSession> session,
                                           std::function<void()> refreshHome);

} // namespace qv
