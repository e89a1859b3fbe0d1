#include "services/account_service.h"

#include "services/api_client.h"
#include "services/service_json.h"

namespace qv {

QCoro::Task<bool> AccountService::registerSessionToken(QObject *context, QString token)
{
    const std::shared_ptr<ApiClient> client = m_apiClient;
    Json body = Json::object();
    body["token"] = jsonOf(token);
    const HttpResponse response =
        co_await client->apiPost(context, QStringLiteral("/v1/accounts"), jsonText(body), UnauthorizedRule::report);
    co_return response.accepted();
}

QCoro::Task<AccountInfo> AccountService::fetchAccount(QObject *context)
{
    const std::shared_ptr<ApiClient> client = m_apiClient;
    const HttpResponse response = co_await client->apiGet(context, QStringLiteral("/v1/accounts/me"));
    co_return accountInfoFromJson(parseJsonDocument(response.body));
}

QCoro::Task<bool> AccountService::deleteAccount(QObject *context)
{
    const std::shared_ptr<ApiClient> client = m_apiClient;
    const HttpResponse response = co_await client->apiDelete(context, QStringLiteral("/v1/accounts/me"));
    co_return response.accepted();
}

} // namespace qv
