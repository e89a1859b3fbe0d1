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
    // of opening (and waiting for) another login page. Gives whether the backend took it.
    QCoro::Task<bool> registerSessionToken(QObject *context, QString token);
    // GET "/v1/accounts/me"; the status is not looked at: an answer that is not the account's JSON
    // fails with the decoding error.
    QCoro::Task<AccountInfo> fetchAccount(QObject *context);
    // DELETE "/v1/accounts/me"; error statuses show the error dialog. Gives whether it was taken.
    QCoro::Task<bool> deleteAccount(QObject *context);

private:
    std::shared_ptr<ApiClient> m_apiClient;
};

} // namespace qv
