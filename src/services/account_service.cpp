/*
 * Performs the account requests through the shared ApiClient and judges their answers. Each method
 * copies the client pointer and wraps the view in a QPointer before it suspends: the client then
 * outlives the wait, and a view closed meanwhile reads as null. The two writes end in
 * writeTaken(), the read in readAnswer().
 */
#include "services/account_service.h"

#include "services/api_client.h"
#include "services/pipeline_store.h"
#include "services/service_json.h"

#include <QPointer>

namespace qv {

QCoro::Task<bool> AccountService::registerSessionToken(QObject *context, QString token)
{
    const std::shared_ptr<ApiClient> client = m_apiClient;
    Json body = Json::object();
    body["token"] = jsonOf(token);
    const QPointer<QObject> caller(context);
    const HttpResponse response =
        co_await client->apiPost(context, QStringLiteral("/v1/accounts"), jsonText(body), UnauthorizedRule::report);
    co_return co_await writeTaken(caller.data(), response);
}

QCoro::Task<AccountInfo> AccountService::fetchAccount(QObject *context)
{
    const std::shared_ptr<ApiClient> client = m_apiClient;
    const QPointer<QObject> caller(context);
    const QString path = QStringLiteral("/v1/accounts/me");
    const HttpResponse response = co_await client->apiGet(context, path);
    if (!response.accepted()) {
        // A 5xx the client has shown; any other refusal is said here.
        const QString message = failedAnswerText(response);
        // The client shows a GET's errors only from 500 up. A 503 is therefore just thrown as
        // shown, while a 404 gets its dialog from failShown(), which throws afterwards, so
        // readAnswer() sees accepted answers only.
        if (response.statusCode > 499)
            throw StoreError::shown(message);
        co_await failShown(caller.data(), message);
    }
    co_return co_await readAnswer(caller.data(), response, &accountInfoFromJson);
}

QCoro::Task<bool> AccountService::deleteAccount(QObject *context)
{
    const std::shared_ptr<ApiClient> client = m_apiClient;
    const QPointer<QObject> caller(context);
    const QString path = QStringLiteral("/v1/accounts/me");
    const HttpResponse response = co_await client->apiDelete(context, path);
    co_return co_await writeTaken(caller.data(), response);
}

} // namespace qv
