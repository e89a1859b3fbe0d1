#pragma once

// A window with a navigator, a schema of four columns and a variable, and a session whose REST
// client talks to a loopback fake backend, with the error dialogs recorded.

#include "core/model/schema_context.h"
#include "services/ai_service.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/http_transport.h"
#include "services/retrying_http_client.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/services/fake_backend.h"
#include "support/services/fake_service_ui.h"
#include "support/widget_test_helpers.h"
#include "ui/common/navigation/navigator.h"

#include <QAbstractButton>
#include <QPushButton>

#include <memory>

namespace qv::test {

class ValueSourceFixture : public NavigatorFixture {
protected:
    void SetUp() override
    {
        NavigatorFixture::SetUp();
        api = ApiClient::create(backend.url(),
                                RetryingHttpClient(std::make_shared<NetworkTransport>(),
                                                   [](std::chrono::milliseconds) { return noWait(); }));
        session = createAppSession(nullptr, std::make_shared<AiService>(api), nullptr, nullptr, api, nullptr, nullptr,
                                   nullptr);
        session->isLoggedIn = true;
    }

    SchemaContext schema(bool wide = false) const
    {
        SchemaContext s;
        s.columns = {ColumnDefinition(QStringLiteral("Customer"), ColumnType::text, QStringLiteral("c1")),
                     ColumnDefinition(QStringLiteral("Country"), ColumnType::text, QStringLiteral("c2")),
                     ColumnDefinition(QStringLiteral("Total"), ColumnType::number, QStringLiteral("c3")),
                     ColumnDefinition(QStringLiteral("Ordered on"), ColumnType::date, QStringLiteral("c4"))};
        s.variables = {ColumnDefinition(QStringLiteral("Limit"), ColumnType::number, QStringLiteral("v1"))};
        s.session = session.get();
        s.wideLayout = wide;
        return s;
    }

    // The content of the topmost route.
    QWidget *top() const { return nav->topRoute() ? nav->topRoute()->content() : nullptr; }

    template <typename T>
    T *topAs() const
    {
        QWidget *t = top();
        if (auto *w = qobject_cast<T *>(t))
            return w;
        return t ? t->findChild<T *>() : nullptr;
    }

    // The visible button with this text in the topmost route.
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *b : top()->findChildren<QPushButton *>())
            if (b->text() == text && b->isVisibleTo(top()))
                return b;
        return nullptr;
    }

    // Shows `page` as the program opens it (a page, or a dialog in the wide layout).
    void show(QWidget *page, bool wide = false)
    {
        RouteSpec spec;
        spec.kind = wide ? RouteKind::Dialog : RouteKind::Page;
        nav->push(page, spec);
        settle();
    }

    static QCoro::Task<void> noWait() { co_return; }

    // A scripted reply of the fakes.
    static ScriptedAnswer reply(int status, QByteArray body, QByteArray contentType = "application/json", int times = 1,
                                int delayMs = 0, bool silent = false)
    {
        ScriptedAnswer a;
        a.status = status;
        a.body = std::move(body);
        a.contentType = std::move(contentType);
        a.times = times;
        a.delayMs = delayMs;
        a.silent = silent;
        return a;
    }

    FakeBackend backend;
    FakeServiceUi ui;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<AppSession> session;
};

} // namespace qv::test
