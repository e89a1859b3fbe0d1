/*
 * Carries out what a pipeline's card offers: run, edit, rename, share and delete, and builds the
 * sheet of tiles that starts them. Store writes pass through storeWrite(), which turns exceptions
 * into a failure text and an accepted flag; the action then shows the text, and the flag decides
 * whether memory is rolled back or the list reloaded after a delete. Widgets can go away while a
 * coroutine waits, so the actions that touch one after a store write hold it in a QPointer and
 * test it first.
 */
#include "app/pipeline_card_actions.h"

#include "app/editor/pipeline_editor.h"
#include "app/pipeline_details_dialog.h"
#include "core/model/validation.h"
#include "platform/channel/detached_task.h"
#include "runtime/ui/run_pipeline_action.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "services/pipeline_store.h"
#include "services/ui/share_sheet.h"
#include "tables/ui/input_source_chooser.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/bottom_sheet.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/navigation/save_refused.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {
namespace {

// Runs a store write and gives its failure's text ("" when it went through or the store has
// shown it already); `accepted` tells whether the store took it.
template <typename Write>
QCoro::Task<QString> storeWrite(Write write, bool &accepted)
{
    // The flag and the text are separate answers: a store that returns false without throwing
    // gives accepted = false with an empty text, so callers must test the flag to learn whether
    // the write took. StoreError is caught first, so that its own message() is the text shown.
    try {
        accepted = co_await write();
        co_return QString();
    } catch (const StoreError &e) {
        accepted = false;
        co_return e.message();
    } catch (const std::exception &e) {
        accepted = false;
        co_return QString::fromUtf8(e.what());
    }
}

QCoro::Task<QString> deleteFromStore(QWidget *context, std::shared_ptr<PipelineStore> store, QString id, bool &accepted)
{
    // `accepted` is a reference into the caller's coroutine frame, so the caller has to await this
    // task before that frame ends.
    std::function<QCoro::Task<bool>()> write = [store, context, id]() { return store->deletePipeline(context, id); };
    auto task = storeWrite(write, accepted);
    co_return co_await task;
}

// Writes the pipeline as it is in memory; gives the failure's text ("" when stored or shown by the
// store). A write the store did not take puts the stored name and description back.
QCoro::Task<QString> writeDetails(QPointer<QWidget> from, std::shared_ptr<PipelineStore> store,
                                  std::shared_ptr<Pipeline> pipeline, bool withProgress, QString storedName,
                                  QString storedDescription, bool &accepted)
{
    ProgressHandle progress;
    if (withProgress)
        progress = showProgressDialog(from);
    // The store gets a copy taken at this moment, so a change to the live pipeline's name while
    // the write is under way does not reach it.
    const Pipeline snapshot = *pipeline;
    std::function<QCoro::Task<bool>()> write = [store, from, snapshot]() {
        return store->updatePipeline(from, snapshot);
    };
    auto update = storeWrite(write, accepted);
    const QString failure = co_await update;
    progress.close();
    // Tested on the flag and not on the text, so a refusal the store has already shown is rolled
    // back too.
    if (!accepted) {
        pipeline->name = storedName;
        pipeline->description = storedDescription;
    }
    co_return failure;
}

// For a pipeline whose name and description were not changed beforehand: the present texts serve
// as the ones to fall back on. The flag is dropped, so the caller learns only of a failure that
// still needs showing.
QCoro::Task<QString> writeDetails(QPointer<QWidget> from, std::shared_ptr<PipelineStore> store,
                                  std::shared_ptr<Pipeline> pipeline, bool withProgress)
{
    bool accepted = false;
    const QString name = pipeline->name;
    const QString description = pipeline->description;
    auto write = writeDetails(from, store, pipeline, withProgress, name, description, accepted);
    co_return co_await write;
}

// `refused` is set when the store did not take the write (its failure shown).
QCoro::Task<void> storeRename(QPointer<QWidget> from, std::shared_ptr<PipelineStore> store,
                              std::shared_ptr<Pipeline> pipeline, bool withProgress, std::shared_ptr<bool> saved,
                              std::shared_ptr<bool> refused, QString name, QString description)
{
    // Taken before the new texts overwrite them, as the rollback has no other source. Renaming
    // "Draft" to "Final" sets "Final" in memory, writes it, and a refusal brings "Draft" back.
    const QString storedName = pipeline->name;
    const QString storedDescription = pipeline->description;
    pipeline->name = std::move(name);
    pipeline->description = std::move(description);
    bool accepted = false;
    auto write = writeDetails(from, store, pipeline, withProgress, storedName, storedDescription, accepted);
    const QString failure = co_await write;
    if (!accepted) {
        *refused = true;
        // The page may have gone during the write; the refusal below is thrown all the same.
        if (!failure.isEmpty() && from) {
            auto shown = showStoreFailure(from, failure);
            co_await shown;
        }
        // Thrown once the failure dialog is dismissed, and also when there was no text to show, so
        // the awaiting details dialog never takes a refused write for a stored one.
        throw SaveRefused();
    }
    *saved = true;
}

// One tile of the action sheet: a leading glyph and a label, grey while disabled, or red.
QPushButton *sheetTile(const QString &label, char16_t glyph, const QString &key, bool enabled, bool danger,
                       QWidget *parent)
{
    // The button's own text stays empty because the glyph and the label are child widgets; the
    // accessible name therefore has to be set by hand.
    auto *tile = makeButton(QString(), ButtonVariant::SheetItem, parent);
    tile->setObjectName(key);
    tile->setAccessibleName(label);
    tile->setEnabled(enabled);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Grey: the text colour at 38 %.
    const auto ink = [danger, enabled](const ColorScheme &c) {
        // Disabled wins over red. 38 % of 255 is about 97, and HexArgb keeps that alpha in the
        // name: black becomes #61000000, where the default format would drop it to plain black.
        if (!enabled)
            return QColor(c.onSurface.red(), c.onSurface.green(), c.onSurface.blue(), 97).name(QColor::HexArgb);
        return (danger ? c.error : c.onSurface).name(QColor::HexArgb);
    };
    // The labels laid out here let mouse events through, so a press anywhere on the tile reaches
    // the button.
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(20);
    auto *icon = new QLabel(icons::glyph(glyph), tile);
    icon->setFont(iconFont(24));
    auto *text = new QLabel(label, tile);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(key + QStringLiteral("_label"));
    for (QLabel *l : {icon, text})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSchemeStyleSheet(icon,
                        [ink](const ColorScheme &c) { return QStringLiteral("QLabel { color: %1; }").arg(ink(c)); });
    setSchemeStyleSheet(text, [ink](const ColorScheme &c) {
        return QStringLiteral("QLabel { color: %1; font-size: 15px; font-weight: 500; }").arg(ink(c));
    });
    row->addWidget(icon);
    row->addWidget(text, 1);
    return tile;
}

} // namespace

bool isPipelineValid(const Pipeline &pipeline, AppSession *session, bool wide)
{
    // The session and the layout are filled in before the context is moved into the validation; it
    // must not be read after that.
    SchemaContext context = validationContext(pipeline);
    context.session = session;
    context.wideLayout = wide;
    return validatePipeline(pipeline, std::move(context));
}

QCoro::Task<void> showStoreFailure(QWidget *context, QString message)
{
    // An empty message means success or a failure the store has already shown, so a write's result
    // can be passed on untested.
    if (message.isEmpty() || !context)
        co_return;
    auto shown = showErrorDialog(context, message);
    co_await shown;
}

QCoro::Task<void> runPipelineFromCard(PipelineCard card, QWidget *context)
{
    InputSourceServices services;
    services.fileChooser = card.session->filePicker;
    services.analytics = card.session->analytics;
    // The handler keeps its own copy of the card, and the run opens from the widget the chooser
    // hands over, not from `context`.
    InputSourceHandler onSource = [card](QWidget *from, QString, std::shared_ptr<InputSource> source) {
        return runPipelineAction(from, card.session, card.pipeline, card.asDialog, std::move(source));
    };
    auto chooser = chooseInputSource(context, card.asDialog, services, true, onSource);
    co_await chooser;
}

QCoro::Task<void> openPipelineEditor(PipelineCard card, QWidget *context)
{
    PipelineEditor::Fields fields;
    // The editor shares the live pipeline object instead of a copy, while the title is the name at
    // the time of opening.
    fields.pipeline = card.pipeline;
    fields.session = card.session;
    fields.store = card.store;
    fields.title = card.pipeline->name;
    fields.asDialog = false;
    auto screen = openScreen(context, card.asDialog, new PipelineEditor(std::move(fields)));
    co_await screen;
    // Reloads however the editor was left, since its edits may have changed the shared pipeline.
    if (card.refresh)
        card.refresh();
}

QCoro::Task<void> renamePipelineAction(PipelineCard card, QWidget *context)
{
    QPointer<QWidget> from(context);
    const std::shared_ptr<Pipeline> pipeline = card.pipeline;
    // Fetched once, so that Save and the write after Cancel go to the same store.
    const std::shared_ptr<PipelineStore> store = storeOf(card);
    const bool withProgress = card.asDialog;
    // Shared between this coroutine and the save callback, which reports through them. Save
    // accepted: saved is set and nothing more is written. Cancel alone: neither is set and one
    // write follows. Save refused, then Cancel: refused is set and no write follows.
    auto saved = std::make_shared<bool>(false);
    auto refused = std::make_shared<bool>(false);
    // Save stores the typed texts while the dialog is open: a write that fails puts the stored
    // texts back (the list never shows a name stored nowhere) and keeps the dialog with what was typed.
    PipelineDetailsSave onSave = [pipeline, store, from, withProgress, saved,
                                  refused](QString name, QString description, bool) -> QCoro::Task<void> {
        return storeRename(from, store, pipeline, withProgress, saved, refused, std::move(name),
                           std::move(description));
    };
    auto dialog = showPipelineDetailsDialog(from, card.asDialog, card.session, pipeline->name, pipeline->description,
                                            false, onSave);
    co_await dialog;
    // Cancel too writes the pipeline as it is in memory, unless a Save of this dialog was refused:
    // that write was this rename's one write, and its failure was shown once.
    if (!*saved && !*refused) {
        auto write = writeDetails(from, store, pipeline, withProgress);
        const QString failure = co_await write;
        // The page is tested again, as it may have closed during the dialog or the write.
        if (!failure.isEmpty() && from) {
            auto shown = showStoreFailure(from, failure);
            co_await shown;
        }
    }
    // Runs after a save, a cancel and a refusal alike.
    if (card.refresh)
        card.refresh();
}

QCoro::Task<void> deleteFromCardSheet(PipelineCard card, QWidget *sheetContext)
{
    // The sheet stays open during the delete because it carries the progress and failure dialogs;
    // it is closed last, whether the delete took or not.
    QPointer<QWidget> sheet(sheetContext);
    ProgressHandle progress = showProgressDialog(sheet);
    bool deleted = false;
    auto removal = deleteFromStore(sheet, storeOf(card), card.pipeline->id, deleted);
    const QString failure = co_await removal;
    // A refused delete changed nothing, so the list stays as it is: one failure, one dialog (a
    // reload against a backend that fails would give a second).
    if (deleted && card.refresh)
        card.refresh();
    progress.close();
    if (!failure.isEmpty() && sheet) {
        auto shown = showStoreFailure(sheet, failure);
        co_await shown;
    }
    // The sheet may have been dismissed while the store or the failure dialog was awaited, and
    // then there is no route left to close.
    if (sheet)
        if (Route *route = Navigator::routeOf(sheet))
            route->close();
}

// Works from an id and a store without a card, and leaves `context` open afterwards, as there is
// no sheet to close.
QCoro::Task<void> deletePipelineAction(QWidget *context, std::shared_ptr<PipelineStore> store, QString pipelineId,
                                       std::function<void()> onRefresh)
{
    QPointer<QWidget> from(context);
    ProgressHandle progress = showProgressDialog(from);
    bool deleted = false;
    auto removal = deleteFromStore(from, std::move(store), pipelineId, deleted);
    const QString failure = co_await removal;
    // As from the card's sheet: only a delete that took changes the list.
    if (deleted && onRefresh)
        onRefresh();
    // The progress dialog goes before the failure dialog comes up, so the two are not stacked.
    progress.close();
    if (!failure.isEmpty() && from) {
        auto shown = showStoreFailure(from, failure);
        co_await shown;
    }
}

QWidget *openPipelineCardSheet(const PipelineCard &card)
{
    auto *parent = qobject_cast<QWidget *>(card.parentContext.data());
    Navigator *nav = Navigator::isMounted(parent) ? Navigator::of(parent) : nullptr;
    // Without a mounted navigator above the card's parent nothing is opened, so callers must
    // expect nullptr.
    if (!nav)
        return nullptr;
    auto *sheet = new BottomSheet(true);
    sheet->setObjectName(QStringLiteral("pipeline_actions"));
    RouteSpec spec;
    spec.kind = RouteKind::Sheet;
    spec.sheetFullHeight = true;
    spec.sheetFillHeight = false;
    Route *route = nav->push(sheet, spec);
    QPointer<Route> sheetRoute(route);
    auto *column = sheet->body();
    // Only the sides and the bottom are set; the top margin stays the sheet's own.
    column->setContentsMargins(8, column->contentsMargins().top(), 8, 0);
    column->setSpacing(0);

    // A card without a session counts as logged out.
    const bool loggedIn = card.session && card.session->isLoggedIn;
    QPointer<QWidget> parentContext(parent);
    // Every action but delete closes the sheet first and opens from the home page.
    auto closeThen = [sheetRoute, parentContext](std::function<QCoro::Task<void>(QWidget *)> action) {
        // The action gets the home page as its context because the sheet is on its way out. Both
        // pointers are tested at the click, as either may be gone by then. The action runs
        // detached, so the click handler does not wait for it to finish.
        return [sheetRoute, parentContext, action] {
            if (sheetRoute)
                sheetRoute->close();
            if (parentContext)
                runDetached(action(parentContext));
        };
    };
    // Run follows the validity stored in the card; the pipeline is not validated again here.
    auto *run =
        sheetTile(QStringLiteral("Run"), icons::kPlay, QStringLiteral("run_button"), card.isValid, false, sheet);
    // The lambda is no coroutine itself: it passes the card by value into one, so the running
    // action has its own copy once the sheet and its connections are deleted.
    QObject::connect(run, &QPushButton::clicked, sheet,
                     closeThen([card](QWidget *from) { return runPipelineFromCard(card, from); }));
    auto *edit = sheetTile(QStringLiteral("Edit"), icons::kEdit, QStringLiteral("edit_button"), true, false, sheet);
    QObject::connect(edit, &QPushButton::clicked, sheet,
                     closeThen([card](QWidget *from) { return openPipelineEditor(card, from); }));
    auto *rename =
        sheetTile(QStringLiteral("Rename"), icons::kRename, QStringLiteral("rename_button"), true, false, sheet);
    QObject::connect(rename, &QPushButton::clicked, sheet,
                     closeThen([card](QWidget *from) { return renamePipelineAction(card, from); }));
    // Logged out, the tile stays in place but disabled, and its label gives the reason.
    auto *share = sheetTile(loggedIn ? QStringLiteral("Share") : QStringLiteral("Share (login required)"),
                            icons::kShare, QStringLiteral("share_button"), loggedIn, false, sheet);
    QObject::connect(share, &QPushButton::clicked, sheet,
                     closeThen([card](QWidget *from) { return showShareSheet(card, from); }));
    auto *remove =
        sheetTile(QStringLiteral("Delete"), icons::kDelete, QStringLiteral("delete_button"), true, true, sheet);
    QPointer<BottomSheet> sheetContext(sheet);
    // Does not use closeThen: the delete needs the sheet as its context and closes it itself at
    // the end.
    QObject::connect(remove, &QPushButton::clicked, sheet, [card, sheetContext] {
        if (sheetContext)
            runDetached(deleteFromCardSheet(card, sheetContext));
    });
    for (QPushButton *tile : {run, edit, rename, share, remove})
        column->addWidget(tile);
    column->addSpacing(10);
    // Comes after the tiles are added, as the focus needs something to land on.
    route->focusFirst();
    return sheet;
}

} // namespace qv
