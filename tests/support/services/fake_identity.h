#pragma once

// A loopback fake of the identity service's native self-service flows (login, registration,
// verification), answering in the service's shapes: flows with "id", "type" "api", "state" and "ui"
// ("action", "method", "nodes", "messages"); errors as a flow with messages (400) or an error object.

#include "support/services/fake_http_service.h"

#include <QStringList>

#include <functional>

namespace qv::test {

class FakeIdentity : public FakeHttpService {
public:
    struct Account {
        QString id;
        QString email;
        QString password;
        bool verified = false;
    };
    // A verification code as the service would have mailed it.
    struct SentCode {
        QString email;
        QString code;
        QString flowId;
    };

    explicit FakeIdentity(quint16 port = 0) : FakeHttpService(QStringLiteral("identity"), port) { }

    QList<Account> accounts;
    QList<SentCode> outbox;
    QStringList issuedTokens;
    // Told every session token handed out with its account's address (qv-fake-services lets the
    // fake backend accept it and answer for that account).
    std::function<void(const QString &token, const QString &email)> onSessionIssued;
    // Told every code sent (qv-fake-services writes them to a file, never to the terminal).
    std::function<void(const SentCode &sent)> onCodeSent;

    void addAccount(const QString &email, const QString &password, bool verified);
    const Account *account(const QString &email) const;

    static constexpr qsizetype kMaxFlows = 1000;
    static constexpr qsizetype kMaxAccounts = 1000;

protected:
    Answer answer(const LoggedRequest &request) override;
    QString routeOf(const QString &encodedPath) const override;

private:
    struct Flow {
        QString id;
        QString kind; // "login", "registration", "verification"
        QString state;
        QString email;
        QString code;
    };

    Flow &newFlow(const QString &kind, const QString &state);
    FakeJson flowJson(const Flow &flow, const FakeJson &messages = FakeJson::array(),
                      const QString &missing = {}) const;
    FakeJson identityJson(const Account &account) const;
    FakeJson sessionJson(const Account &account) const;
    QString issueToken(const QString &email);
    void sendCode(Flow &flow, const QString &email);

    Answer login(Flow &flow, const FakeJson &body);
    Answer registration(Flow &flow, const FakeJson &body);
    Answer verification(Flow &flow, const FakeJson &body);

    QList<Flow> m_flows;
};

} // namespace qv::test
