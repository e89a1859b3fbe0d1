/*
 * Ends a user's session from a page, either at once or after the backend has deleted the account.
 * Both ways clear the token, close the route the page is in and then call the home refresh, if
 * there is one. The deletion is a coroutine that waits for a dialog and then for the backend. The
 * page can be destroyed during either wait, so it is tracked by a QPointer and tested again
 * afterwards.
 */
#include "services/ui/account_actions.h"

#include "platform/channel/detached_task.h"
#include "services/account_service.h"
#include "services/app_session.h"
#include "services/pipeline_store.h"
#include "services/service_ui.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace qv {

namespace {

// A widget that is in no route is left alone.
void closeRouteOf(QWidget *context)
{
    if (Route *route = Navigator::routeOf(context))
        route->close();
}

} // namespace

void logOut(QWidget *context, std::shared_ptr<AppSession> session, std::function<void()> refreshHome)
{
    // The store switches before setSessionToken first waits, so the refresh below reads locally.
    runDetached(setSessionToken(std::move(session), QString()));
    closeRouteOf(context);
    if (refreshHome)
        refreshHome();
}

QCoro::Task<void> deleteAccountWithConfirm(QWidget *context, std::shared_ptr<AppSession> session,
                                           std::function<void()> refreshHome)
{
    QPointer<QWidget> page(context);
    AppDialogOptions options;
    // The content below brings its own two buttons, so the dialog's action row is turned off.
    options.showActions = false;
    options.width = 360;
    options.fillHeight = false;
    DialogBuilder builder = [](QWidget *, const Rebuild &) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("deleteAccountConfirm"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        auto *title = new QLabel(QStringLiteral("Confirm"), box);
        title->setProperty("textStyle", QStringLiteral("title"));
        column->addWidget(title);
        auto *message = new QLabel(QStringLiteral("Are you sure you want to delete your account? You can't undo "
                                                  "this action and all your pipelines will lost."),
                                   box);
        message->setWordWrap(true);
        column->addWidget(message);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::Text, box);
        cancel->setObjectName(QStringLiteral("delete_account_cancel"));
        QObject::connect(cancel, &QPushButton::clicked, box, [box] { popDialogRoute(box); });
        row->addWidget(cancel);
        auto *confirm = makeButton(QStringLiteral("Confirm"), ButtonVariant::Text, box);
        confirm->setObjectName(QStringLiteral("delete_account_confirm"));
        // The value true is what tells this button from Cancel, which closes the dialog without
        // passing one.
        QObject::connect(confirm, &QPushButton::clicked, box, [box] { popDialogRoute(box, true); });
        row->addWidget(confirm);
        column->addLayout(row);
        return box;
    };
    const QVariant answer = co_await showAppDialog(std::move(builder), context, true, options);
    // A QVariant without a value converts to false, so anything but a clear confirmation ends
    // here. So does a page that went away while the question was open: nothing has been sent yet.
    if (!answer.toBool() || !page)
        co_return;
    ProgressHandle progress = showProgressDialog(page);
    bool deleted = false;
    QString failure;
    // Failures are kept as text instead of being handled in place, because C++ allows no co_await
    // inside a catch block and the progress dialog has to close before an error is shown.
    try {
        deleted = co_await session->accountService->deleteAccount(page);
    } catch (const StoreError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    progress.close();
    // The account still exists after a failed deletion: the session stays, and the user was told why
    // (the client shows refusals and missing answers).
    if (!deleted) {
        // An empty text means there is nothing to add: the deletion was refused without an
        // exception, or the exception carried no message. If the page is gone by now,
        // showServiceError() gets null and prints.
        if (!failure.isEmpty())
            co_await showServiceError(page, failure);
        co_return;
    }
    // From here the account no longer exists, so the token is cleared and the home page refreshed
    // even when the page has gone; only closing the route needs it.
    runDetached(setSessionToken(session, QString()));
    if (page)
        closeRouteOf(page);
    if (refreshHome)
        refreshHome();
}

} // namespace qv
