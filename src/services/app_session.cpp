/*
 * Makes sessions and moves them between a local and a remote pipeline store as the user logs in
 * and out. setSessionToken() makes the switch and announces it through storeChanged();
 * logInAndRegister() does so under a hold, so that a login the backend turns down is undone before
 * the watchers hear of it. Every hold needs its release, or later changes stay unannounced.
 */
#include "services/app_session.h"

#include "services/account_service.h"
#include "services/api_client.h"
#include "services/local_pipeline_store.h"
#include "services/pipeline_store.h"
#include "services/remote_pipeline_store.h"

#include <exception>
#include <utility>

namespace qv {

std::shared_ptr<AppSession>
createAppSession(std::shared_ptr<PipelineStore> store, std::shared_ptr<AiService> aiService,
                 std::shared_ptr<AccountService> accountService, std::shared_ptr<PreferencesClient> preferences,
                 std::shared_ptr<ApiClient> apiClient, std::shared_ptr<IdentityClient> identityClient,
                 std::shared_ptr<FileChooser> filePicker, std::shared_ptr<AnalyticsLogger> analytics)
{
    auto session = std::make_shared<AppSession>();
    session->store = std::move(store);
    session->aiService = std::move(aiService);
    session->accountService = std::move(accountService);
    session->preferences = std::move(preferences);
    session->apiClient = std::move(apiClient);
    session->identityClient = std::move(identityClient);
    session->filePicker = std::move(filePicker);
    session->isLoggedIn = false;
    session->analytics = std::move(analytics);
    if (session->apiClient)
        session->apiClient->addSession(session);
    return session;
}

QCoro::Task<void> setSessionToken(std::shared_ptr<AppSession> session, QString token)
{
    session->apiClient->setToken(token);
    if (!token.isEmpty()) {
        session->store = RemotePipelineStore::create(session->apiClient);
        session->isLoggedIn = true;
    } else {
        session->store = LocalPipelineStore::create(session->preferences);
        session->isLoggedIn = false;
    }
    session->storeChanged();
    co_return;
}

QCoro::Task<bool> logInAndRegister(std::shared_ptr<AppSession> session, QObject *context, QString token)
{
    const QPointer<QObject> caller(context);
    // An undone login goes back to this token; for a session that was logged out it is empty,
    // which setSessionToken() takes as a logout.
    const QString before = session->isLoggedIn ? session->apiClient->token() : QString();
    session->holdStoreChanges();
    bool taken = false;
    std::exception_ptr unexpected;
    try {
        co_await setSessionToken(session, token);
        taken = co_await session->accountService->registerSessionToken(caller.data(), token);
    } catch (const StoreError &) {
        // No answer: shown over the caller already.
    } catch (const TransportError &) {
        // No answer and no caller to show it over: the client has printed it.
    } catch (...) {
        // co_await is not allowed inside a catch block, so the exception is kept until the token
        // is put back and the hold released.
        unexpected = std::current_exception();
    }
    // A refused first login switches the store twice, to remote and back to local; under the hold
    // both make one notice.
    if (!taken)
        co_await setSessionToken(session, before);
    session->releaseStoreChanges();
    if (unexpected)
        std::rethrow_exception(unexpected);
    co_return taken;
}

void AppSession::watchStore(QObject *owner, std::function<void()> onChange)
{
    std::erase_if(m_storeWatchers, [](const auto &w) { return w.first.isNull(); });
    m_storeWatchers.emplace_back(owner, std::move(onChange));
}

void AppSession::storeChanged()
{
    if (m_storeHolds > 0) {
        m_storeChangeHeld = true;
        return;
    }
    std::erase_if(m_storeWatchers, [](const auto &w) { return w.first.isNull(); });
    // Since the callbacks are queued, none can add a watcher to the list during this loop.
    for (const auto &[owner, onChange] : m_storeWatchers) {
        // Queued: the change may come from inside the very screen that reloads.
        QMetaObject::invokeMethod(owner.data(), onChange, Qt::QueuedConnection);
    }
}

void AppSession::releaseStoreChanges()
{
    // With two holds the first release leaves the count at 1 and announces nothing; the second
    // clears the flag and announces once, however many changes were held.
    if (m_storeHolds > 0 && --m_storeHolds == 0 && std::exchange(m_storeChangeHeld, false))
        storeChanged();
}

std::shared_ptr<AppSession> copySession(const AppSession &session)
{
    // Both sessions share the same objects until one switches its store; watchers are not carried
    // over.
    return createAppSession(session.store, session.aiService, session.accountService, session.preferences,
                            session.apiClient, session.identityClient, session.filePicker, session.analytics);
}

} // namespace qv
