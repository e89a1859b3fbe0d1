#pragma once

// A loopback fake of the REST backend: every path the App uses, its data in memory, in the shapes
// the App reads. Unknown paths and missing records answer 404 with a plain-text body.

#include "support/services/fake_http_service.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>

namespace qv::test {

class FakeBackend : public FakeHttpService {
public:
    struct StoredPipeline {
        QString id;
        QString uid;
        FakeJson data; // the pipeline's JSON object as the App sent it
    };

    explicit FakeBackend(quint16 port = 0) : FakeHttpService(QStringLiteral("backend"), port) { }

    QList<StoredPipeline> pipelines;        // in creation order
    QHash<QString, FakeJson> runtimes;      // pipeline id -> run record
    QHash<QString, FakeJson> shareSettings; // pipeline id -> share settings
    QHash<QString, QString> temporaryCodes; // share code -> pipeline id
    QString accountEmail = QStringLiteral("user@example.com");
    bool accountPro = false;
    bool accountExists = true;
    QStringList registeredTokens; // every POST "/v1/accounts" token, in order
    // When set, a request whose Bearer token is not in `validTokens` is answered 401 (shared
    // pipelines are read without one).
    bool requireToken = false;
    QSet<QString> validTokens;
    // The address "/v1/accounts/me" answers for a Bearer token; any other token gets accountEmail.
    QHash<QString, QString> tokenEmails;
    QString imageBaseUrl = QStringLiteral("https://images.quorvellan.example");
    // The AI text result of one input ({"text", "context"}); "answer: " + text unless replaced.
    std::function<QString(const FakeJson &input)> autofillAnswer;

    // Adds a stored pipeline (uid made up when empty) and gives its id.
    QString addPipeline(const QString &id, const FakeJson &data, const QString &uid = {});
    const StoredPipeline *pipeline(const QString &id) const;

protected:
    Answer answer(const LoggedRequest &request) override;
    QString routeOf(const QString &encodedPath) const override;

private:
    Answer autofill(const LoggedRequest &request);
    QString bearer(const LoggedRequest &request) const;

    int m_images = 0;
    int m_made = 0;
};

} // namespace qv::test
