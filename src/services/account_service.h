#pragma once

#include "services/account_info.h"
#include "services/http_transport.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class ApiClient;

// The account requests of the backend.
class AccountService {
public:
    explicit AccountService(std::shared_ptr<ApiClient> apiClient) : m_apiClient(std::move(apiClient)) { }

    // POST "/v1/accounts" {"token": token}, after every login and verification (the token already
    // set). It runs inside the login flow, so a 401 is reported like any other error status instead
    // of opening (and waiting for) another login page. Gives whether the backend took it: an
    // answer that is not the backend's (a page in its place) is shown over `context` and is not.
    QCoro::Task<bool> registerSessionToken(QObject *context, QString token);
    // GET "/v1/accounts/me"; a refusal, or an answer that is not the account's JSON, is shown over
    // `context` and fails as shown (StoreError::shown()).
    QCoro::Task<AccountInfo> fetchAccount(QObject *context);
    // DELETE "/v1/accounts/me"; error statuses show the error dialog, no answer fails as shown.
    // Gives whether it was taken.
    QCoro::Task<bool> deleteAccount(QObject *context);

private:
    std::shared_ptr<ApiClient> m_apiClient;
};

} // namespace qv
