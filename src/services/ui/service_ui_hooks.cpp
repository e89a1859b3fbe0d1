/*
 * Connects the services to the widgets by filling a ServiceUi with two coroutine callbacks and
 * installing it. The services pass a plain QObject as context, so both callbacks first check that
 * it is a widget mounted in a navigator and otherwise print a line instead.
 */
#include "services/ui/service_ui_hooks.h"

#include "services/api_client.h"
#include "services/service_ui.h"
#include "services/ui/login_page.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"

#include <QPointer>

namespace qv {

void installServiceUi(ApiClient &)
{
    ServiceUi ui;
    ui.showError = [](QObject *context, QString message) -> QCoro::Task<void> {
        QPointer<QWidget> widget = qobject_cast<QWidget *>(context);
        if (!widget || !Navigator::isMounted(widget)) {
            printServiceLine(message);
            co_return;
        }
        co_await showErrorDialog(widget, message);
    };
    ui.openLogin = [](QObject *context, std::shared_ptr<AppSession> session, bool wide) -> QCoro::Task<void> {
        QPointer<QWidget> widget = qobject_cast<QWidget *>(context);
        Navigator *nav = widget && Navigator::isMounted(widget) ? Navigator::of(widget) : nullptr;
        if (!nav) {
            printServiceLine(QStringLiteral("The login page cannot be shown here."));
            co_return;
        }
        auto *page = new LoginPage(std::move(session), wide);
        page->setClosable(true);
        RouteSpec spec;
        spec.kind = RouteKind::Page;
        // The wait lasts as long as the route is open, so the caller goes on after the login page
        // has closed.
        co_await nav->open(page, spec);
    };
    installServiceUi(std::move(ui));
}

} // namespace qv
