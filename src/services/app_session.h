#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

class AccountService;
class AiService;
class AnalyticsLogger;
class ApiClient;
class FileChooser;
class IdentityClient;
class PipelineStore;
class PreferencesClient;

// What every screen is given: the current pipeline store, the services, the preferences and
// whether the user is logged in. Shared-owned; made with createAppSession(), which makes it the
// session the REST client's 401 rule logs in.
class AppSession {
public:
    std::shared_ptr<PipelineStore> store; // local while logged out, remote once logged in
    std::shared_ptr<AiService> aiService;
    std::shared_ptr<AccountService> accountService;
    std::shared_ptr<PreferencesClient> preferences; // the run's one client: every local store uses it
    std::shared_ptr<ApiClient> apiClient;
    std::shared_ptr<IdentityClient> identityClient;
    std::shared_ptr<FileChooser> filePicker;
    bool isLoggedIn = false;
    std::shared_ptr<AnalyticsLogger> analytics;

    // `onChange` runs (from the event loop) after every change of store: a login, a logout, an
    // expired token. Screens that list the store's pipelines reload then, so that none shows the
    // pipelines of a store the session no longer writes to. Dropped when `owner` goes.
    void watchStore(QObject *owner, std::function<void()> onChange);
    // Tells the watchers; setSessionToken() calls it. While held, the watchers are told once the
    // last hold ends.
    void storeChanged();
    // The 401 rule holds the news of a login until its repeated request has its answer, so that
    // no list is read before that write has landed.
    void holdStoreChanges() { ++m_storeHolds; }
    void releaseStoreChanges();

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_storeWatchers;
    int m_storeHolds = 0;
    bool m_storeChangeHeld = false;
};

// A new logged-out session of these parts; it becomes the REST client's session.
std::shared_ptr<AppSession>
createAppSession(std::shared_ptr<PipelineStore> store, std::shared_ptr<AiService> aiService,
                 std::shared_ptr<AccountService> accountService, std::shared_ptr<PreferencesClient> preferences,
                 std::shared_ptr<ApiClient> apiClient, std::shared_ptr<IdentityClient> identityClient,
                 std::shared_ptr<FileChooser> filePicker, std::shared_ptr<AnalyticsLogger> analytics);

// The only way between logged in and logged out. The token goes to the REST client (memory only:
// it is never stored, and every start of the program is logged out); a token makes a new remote
// store the session's store and logs it in, "" makes a new local store on the session's
// preferences and logs it out. The formula registry fills itself once, so no store creation
// refills it.
QCoro::Task<void> setSessionToken(std::shared_ptr<AppSession> session, QString token);

// How every login and passed verification ends: logs the session in with `token` (setSessionToken)
// and registers the token with the backend (POST "/v1/accounts", which already carries it). When
// the backend does not take it, the REST client having shown why over `context`, the session goes
// back to the token it had, so that no screen shows an account the backend has not made and the
// user can try again. The watchers hear of the store once, after the answer. Gives whether it was
// taken.
QCoro::Task<bool> logInAndRegister(std::shared_ptr<AppSession> session, QObject *context, QString token);

// A logged-out session with the same store, services and preferences; it becomes the REST client's
// session until it ends (a demo's page works on its own copy).
std::shared_ptr<AppSession> copySession(const AppSession &session);

} // namespace qv
