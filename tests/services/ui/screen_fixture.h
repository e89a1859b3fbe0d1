#pragma once

// A window with a navigator and a whole session on the loopback fakes: the backend, the identity
// service, in-memory plug-ins (preferences, browser, reachability, analytics) and a file chooser.
// The real service hooks (error dialog, login page) are installed.

#include "platform/clients/analytics_client.h"
#include "platform/clients/connectivity_client.h"
#include "platform/clients/preferences_client.h"
#include "platform/clients/url_launcher_client.h"
#include "services/account_service.h"
#include "services/ai_service.h"
#include "services/analytics_logger.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/identity_client.h"
#include "services/local_pipeline_store.h"
#include "services/pipeline_card.h"
#include "services/retrying_http_client.h"
#include "services/service_ui.h"
#include "services/ui/screen_links.h"
#include "services/ui/service_ui_hooks.h"
#include "support/await_task.h"
#include "support/fake_platform.h"
#include "support/services/fake_backend.h"
#include "support/services/fake_file_chooser.h"
#include "support/services/fake_identity.h"
#include "support/widget_test_helpers.h"
#include "ui/common/navigation/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

namespace qv::test {

// Sends through another transport and counts the requests under way, so that a test can wait until
// an action's exchanges with the services are over.
class CountingTransport final : public HttpTransport {
public:
    explicit CountingTransport(std::shared_ptr<HttpTransport> inner) : m_inner(std::move(inner)) { }

    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        ++m_underWay;
        const auto done = qScopeGuard([this] { --m_underWay; });
        co_return co_await m_inner->send(std::move(request));
    }

    int underWay() const { return m_underWay; }

private:
    std::shared_ptr<HttpTransport> m_inner;
    int m_underWay = 0;
};

class ScreenFixture : public NavigatorFixture {
protected:
    void SetUp() override
    {
        NavigatorFixture::SetUp();
        // Repeats of failed requests go at once.
        backendTransport = std::make_shared<CountingTransport>(std::make_shared<NetworkTransport>(requestTimeout));
        identityTransport = std::make_shared<CountingTransport>(std::make_shared<NetworkTransport>(requestTimeout));
        api = ApiClient::create(backend.url(),
                                RetryingHttpClient(backendTransport,
                                                   [](std::chrono::milliseconds) { return noWait(); }));
        preferences = std::make_shared<PreferencesClient>(platform.messenger());
        analytics = std::make_shared<AnalyticsLogger>(std::make_shared<AnalyticsClient>(platform.messenger()),
                                                      AnalyticsOptions{});
        awaitTask(analytics->initAnalytics());
        files = std::make_shared<FakeFileChooser>();
        session = createAppSession(LocalPipelineStore::create(preferences), std::make_shared<AiService>(api),
                                   std::make_shared<AccountService>(api), preferences, api,
                                   IdentityClient::create(identity.url(), identityTransport),
                                   files, analytics);
        links.launcher = std::make_shared<UrlLauncherClient>(platform.messenger());
        links.connectivity = std::make_shared<ConnectivityClient>(platform.messenger());
        installServiceUi(*api);
    }

    void TearDown() override
    {
        installServiceUi(ServiceUi{});
        NavigatorFixture::TearDown();
    }

    // Logs in with "tok-1" and gives the card of `p` stored in the backend as "pipeA1" (uid
    // "uid-orders"), from which the share actions start.
    PipelineCard loggedInCard(Pipeline p)
    {
        backend.addPipeline(QStringLiteral("pipeA1"), pipelineToJson(p), QStringLiteral("uid-orders"));
        p.id = QStringLiteral("pipeA1");
        p.uid = QStringLiteral("uid-orders");
        awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
        PipelineCard card;
        card.session = session;
        card.pipeline = std::make_shared<Pipeline>(p);
        card.isValid = true;
        return card;
    }

    // The content of the topmost route.
    QWidget *top() const { return nav->topRoute() ? nav->topRoute()->content() : nullptr; }

    template <typename T = QAbstractButton>
    T *find(const QString &name, QWidget *in = nullptr) const
    {
        QWidget *where = in ? in : nav.get();
        return where->findChild<T *>(name);
    }

    // The visible button with this text in the topmost route.
    QAbstractButton *button(const QString &text) const
    {
        for (QAbstractButton *b : top()->findChildren<QAbstractButton *>())
            if (b->text() == text && b->isVisibleTo(top()))
                return b;
        return nullptr;
    }

    // The message of the error dialog on top, or "" when none is there.
    QString errorShown() const
    {
        QWidget *t = top();
        auto *label = t ? t->findChild<QLabel *>(QStringLiteral("errorMessage")) : nullptr;
        return label ? label->text() : QString();
    }

    void closeError()
    {
        top()->findChild<QAbstractButton *>(QStringLiteral("doneButton"))->click();
        settle();
    }

    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    QStringList events() const
    {
        QStringList names;
        for (const auto &e : platform.events)
            names << e.name;
        return names;
    }

    static QCoro::Task<void> noWait() { co_return; }

    // Requests to the backend or the identity service sent and not yet answered or given up.
    int requestsUnderWay() const { return backendTransport->underWay() + identityTransport->underWay(); }

    // The time-out of the REST and identity clients; set before SetUp().
    std::chrono::milliseconds requestTimeout = kServiceRequestTimeout;
    FakePlatform platform;
    FakeBackend backend;
    FakeIdentity identity;
    std::shared_ptr<CountingTransport> backendTransport;
    std::shared_ptr<CountingTransport> identityTransport;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<PreferencesClient> preferences;
    std::shared_ptr<AnalyticsLogger> analytics;
    std::shared_ptr<FakeFileChooser> files;
    std::shared_ptr<AppSession> session;
    ScreenLinks links;
};

} // namespace qv::test
