#pragma once

// The REST client on a fresh fake backend, with the waits between repeats recorded instead of sat
// out, a view context, a recording service UI and a session for the 401 rule to log in.

#include "core/model/pipeline.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/http_transport.h"
#include "services/retrying_http_client.h"
#include "support/await_task.h"
#include "support/services/fake_backend.h"
#include "support/services/fake_service_ui.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace qv::test {

// A pipeline with an id and a name, and nothing in it.
inline Pipeline namedPipeline(const QString &id, const QString &name)
{
    Pipeline p;
    p.id = id;
    p.name = name;
    p.description = QStringLiteral("about ") + name;
    return p;
}

// The document of a pipeline of one stage more than a document may hold.
inline Json tooLongPipelineJson(const QString &name)
{
    Json doc = pipelineToJson(namedPipeline(QStringLiteral("x"), name));
    const Json stage =
        Json::parse(R"({"name":"s","description":"","type":"sort","rawConfig":{"hasFormula":false,"conditions":[]}})");
    for (qsizetype i = 0; i <= kMaxPipelineStages; ++i)
        doc["stages"].push_back(stage);
    return doc;
}

struct ServiceHarness {
    FakeBackend backend;
    FakeServiceUi ui;
    std::vector<std::chrono::milliseconds> waits;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<AppSession> session;
    QObject context;

    explicit ServiceHarness(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
        : api(ApiClient::create(backend.url(),
                                RetryingHttpClient(std::make_shared<NetworkTransport>(timeout),
                                                   [this](std::chrono::milliseconds wait) {
                                                       waits.push_back(wait);
                                                       return noWait();
                                                   }))),
          session(createAppSession(nullptr, nullptr, nullptr, nullptr, api, nullptr, nullptr, nullptr))
    { }

    // The Authorization header of the request at `index` of the backend's log.
    QByteArray authorization(qsizetype index) const
    {
        return backend.log().value(index).header("Authorization").value_or(QByteArray("<none>"));
    }

private:
    static QCoro::Task<void> noWait() { co_return; }
};

} // namespace qv::test
