/*
 * Collects a pipeline's name and description in a dialog or sheet and passes them to a save
 * callback, and builds the creation of a new pipeline on top of that. The field handlers write the
 * typed text into one shared DetailsTexts, which the dialog's canSave and onSave read back. A
 * share code typed as the name skips Save: it is redeemed at once, the callback runs with
 * `redeemed` true and the dialog's route is closed. In the creation flow, CreationState carries
 * the outcome of the callback to startNewPipelineFlow, which looks at it after the dialog has
 * closed.
 */
#include "app/pipeline_details_dialog.h"

#include "app/editor/pipeline_editor.h"
#include "app/limited_text_edit.h"
#include "app/pipeline_card_actions.h"
#include "core/model/new_id.h"
#include "platform/channel/detached_task.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "services/pipeline_store.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/navigation/save_refused.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace qv {
namespace {

// What the dialog's two fields hold, shared by the content and the Save operation.
struct DetailsTexts {
    QString name;
    QString description;
    // True while the store's answer is pending; it blocks both Save and a second redeem started by
    // further typing.
    bool redeeming = false;
    // Stays true once a code was taken, so later edits in the same dialog don't redeem again.
    bool redeemed = false;
};

// size() counts UTF-16 units, so 12 letters with a limit of 50 give "12/50" and an emoji can count
// as two.
QString counter(const QString &text, int limit)
{
    return QStringLiteral("%1/%2").arg(text.size()).arg(limit);
}

// Redeems the code behind the progress overlay; once the store took it, saves as redeemed
// (without waiting) and closes the dialog. A refused code leaves the dialog open with the name.
QCoro::Task<void> redeemFromDialog(QPointer<QWidget> dialog, std::shared_ptr<AppSession> session, QString code,
                                   std::shared_ptr<DetailsTexts> texts, PipelineDetailsSave onSave)
{
    // Set before the first suspension, so the text handler that started this task already sees it
    // when it goes on to rebuild the dialog.
    texts->redeeming = true;
    ProgressHandle progress = showProgressDialog(dialog);
    bool accepted = false;
    QString failure;
    // This copy keeps the store alive while the task is suspended.
    const std::shared_ptr<PipelineStore> store = session->store;
    // C++ forbids co_await inside a catch handler, so the handlers just record the text and the
    // error dialog is awaited further down.
    try {
        accepted = co_await store->redeemShareCode(dialog, code);
    } catch (const StoreError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    progress.close();
    texts->redeeming = false;
    // A refusal without an exception leaves `failure` empty, and the task then ends without a
    // dialog of its own.
    if (!accepted) {
        if (!failure.isEmpty() && dialog)
            co_await showStoreFailure(dialog, failure);
        co_return;
    }
    texts->redeemed = true;
    // In the creation flow the redeemed branch doesn't suspend, so its state is set before the
    // route closes below. The empty texts are not read there.
    if (onSave)
        runDetached(onSave(QString(), QString(), true));
    // The dialog may have been closed while the store was answering, which leaves the QPointer
    // null.
    if (dialog)
        if (Route *route = Navigator::routeOf(dialog))
            route->close();
}

// The fields are filled from `texts`, the same object their handlers write to, so content built
// again would show what was typed so far.
QWidget *buildDetailsContent(QWidget *dialog, const Rebuild &rebuild, bool sheetForm,
                             std::shared_ptr<AppSession> session, bool isNew, std::shared_ptr<DetailsTexts> texts,
                             PipelineDetailsSave onSave)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pipelineDetails"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(15, 0, 15, 0);
    column->setSpacing(0);
    column->addSpacing(15);

    auto *name = new OutlinedField(QStringLiteral("Name"), content);
    name->setObjectName(QStringLiteral("pipeline_name_input"));
    name->lineEdit()->setObjectName(QStringLiteral("pipeline_name_input"));
    name->lineEdit()->setAccessibleName(QStringLiteral("Name"));
    name->lineEdit()->setMaxLength(kPipelineNameLimit);
    name->setText(texts->name.left(kPipelineNameLimit));
    // The handlers are connected further down, so the first counter has to be set by hand.
    name->setHelperText(counter(name->text(), kPipelineNameLimit));
    column->addWidget(name);
    column->addSpacing(12);

    auto *description = new LimitedTextEdit(QStringLiteral("Description"), kPipelineDescriptionLimit, 1, 6, content);
    description->setObjectName(QStringLiteral("pipeline_desc_input"));
    description->setText(texts->description);
    column->addWidget(description);
    if (sheetForm)
        column->addStretch(1);

    QPointer<QWidget> dialogContext(dialog);
    // The name is stored first because canSave reads it. The code check runs on each change, so a
    // code is redeemed as its last character arrives. The rebuild comes last, so that it sees both
    // the new name and `redeeming`.
    QObject::connect(name->lineEdit(), &QLineEdit::textChanged, content,
                     [texts, name, rebuild, dialogContext, session, isNew, onSave](const QString &text) {
                         texts->name = text;
                         name->setHelperText(counter(text, kPipelineNameLimit));
                         if (isNew && session && session->isLoggedIn && !texts->redeeming && !texts->redeemed) {
                             if (const std::optional<QString> code = shareCodeInName(text))
                                 runDetached(redeemFromDialog(dialogContext, session, *code, texts, onSave));
                         }
                         if (rebuild)
                             rebuild();
                     });
    // No rebuild here, as canSave doesn't depend on the description.
    QObject::connect(description, &LimitedTextEdit::textChanged, content,
                     [texts, description] { texts->description = description->text(); });
    return content;
}

// The create flow's Save: stores the new pipeline behind the progress overlay.
struct CreationState {
    // Set as soon as the callback runs and taken back when the create fails.
    bool saved = false;
    bool redeemed = false;
    // Set only after the store has returned an id.
    bool created = false;
};

QCoro::Task<void> saveNewPipeline(NewPipelineHost host, std::shared_ptr<Pipeline> pipeline,
                                  std::shared_ptr<CreationState> state, QString name, QString description,
                                  bool redeemed)
{
    state->saved = true;
    state->redeemed = redeemed;
    // A redeemed code leaves nothing to create, so the blank pipeline stays untouched and just the
    // home page is refreshed.
    if (redeemed) {
        if (host.refreshHome)
            host.refreshHome();
        co_return;
    }
    // The flow holds the same pipeline object and later reads its title from it. After a failed
    // create, the next Save overwrites both texts.
    pipeline->name = name;
    pipeline->description = description;
    QPointer<QWidget> context(host.context);
    ProgressHandle progress = showProgressDialog(context);
    QString id;
    QString failure;
    const std::shared_ptr<PipelineStore> store = host.session->store;
    try {
        id = co_await store->createPipeline(context, *pipeline);
    } catch (const StoreError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    progress.close();
    if (id.isEmpty()) {
        // A refused create was shown by the store (an error status); a failure is shown here. The
        // dialog stays open with the typed name and description.
        state->saved = false;
        if (!failure.isEmpty() && context) {
            auto shown = showStoreFailure(context, failure);
            co_await shown;
        }
        // A normal return would look like a successful save to whoever awaits this task.
        throw SaveRefused();
    }
    state->created = true;
    if (host.session->analytics)
        host.session->analytics->logAnalyticsEvent(QStringLiteral("PipelineCreated"));
}

} // namespace

// The whole name must match: "@ab12c" yields "ab12c", while "@ab12", "@AB12C" and "@ab12cd" yield
// nothing.
std::optional<QString> shareCodeInName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^@([a-z0-9]{5})$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QCoro::Task<void> showPipelineDetailsDialog(QWidget *context, bool asDialog, std::shared_ptr<AppSession> session,
                                            QString name, QString description, bool isNew, PipelineDetailsSave onSave)
{
    auto texts = std::make_shared<DetailsTexts>();
    texts->name = std::move(name);
    texts->description = std::move(description);

    AppDialogOptions options;
    options.width = 300;
    options.maxHeight = 800;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.canSave = [texts] { return !texts->name.isEmpty() && !texts->redeeming; };
    options.onSave = [texts, onSave](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        // Without a callback, Save still gets a task to await, one that finishes at once.
        if (!onSave)
            return []() -> QCoro::Task<void> { co_return; }();
        return onSave(texts->name, texts->description, false);
    };
    const bool sheetForm = !asDialog;
    DialogBuilder builder = [session, isNew, texts, onSave, sheetForm](QWidget *dialog, const Rebuild &rebuild) {
        return buildDetailsContent(dialog, rebuild, sheetForm, session, isNew, texts, onSave);
    };
    auto shown = showAppDialog(builder, context, asDialog, std::move(options));
    co_await shown;
}

QCoro::Task<void> startNewPipelineFlow(NewPipelineHost host)
{
    // The page can be destroyed while the dialog or the editor is open, so it is checked again
    // after each wait.
    QPointer<QWidget> context(host.context);
    if (host.session->analytics)
        host.session->analytics->logAnalyticsEvent(QStringLiteral("CreatePipeline"));
    auto pipeline = std::make_shared<Pipeline>();
    pipeline->id = newId();
    auto state = std::make_shared<CreationState>();
    PipelineDetailsSave onSave = [host, pipeline, state](QString name, QString description, bool redeemed) {
        return saveNewPipeline(host, pipeline, state, std::move(name), std::move(description), redeemed);
    };
    auto dialog = showPipelineDetailsDialog(context, host.wide, host.session, QString(), QString(), true, onSave);
    co_await dialog;
    // Cancel leaves `saved` false. The wide layout also ends here, without an editor page of its
    // own.
    if (!state->saved || !state->created || state->redeemed || host.wide || !context)
        co_return;
    PipelineEditor::Fields fields;
    fields.pipeline = pipeline;
    fields.session = host.session;
    fields.title = pipeline->name;
    fields.asDialog = false;
    auto page = openScreen(context, false, new PipelineEditor(std::move(fields)));
    co_await page;
    // Refreshed after the editor page has closed, so the list can pick up what was changed there.
    if (context && host.refreshHome)
        host.refreshHome();
}

} // namespace qv
