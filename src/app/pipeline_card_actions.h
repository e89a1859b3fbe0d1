#pragma once

#include "core/model/pipeline.h"
#include "services/pipeline_card.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

namespace qv {

class AppSession;

// Whether a pipeline of the home page's list validates: its input columns and variables, one
// table "__MAIN_TABLE__" of the input columns, the session and the layout flag.
bool isPipelineValid(const Pipeline &pipeline, AppSession *session, bool wide);

// The actions of one pipeline. Each opens from `context` (normally the card's parent context).

// Chooses the input (a file, or an empty table) and starts the run wizard on it.
QCoro::Task<void> runPipelineFromCard(PipelineCard card, QWidget *context);
// Opens the editor as a page titled with the pipeline's name; refreshes once it has closed.
QCoro::Task<void> openPipelineEditor(PipelineCard card, QWidget *context);
// The details dialog for the name and the description; Save changes the pipeline in memory, and
// once the dialog has closed (Save or Cancel) the pipeline is stored (behind the progress overlay
// in the wide layout) and the list refreshed.
QCoro::Task<void> renamePipelineAction(PipelineCard card, QWidget *context);
// The narrow sheet's delete: behind the progress overlay, deletes and refreshes, then closes the
// sheet of `sheetContext`.
QCoro::Task<void> deleteFromCardSheet(PipelineCard card, QWidget *sheetContext);
// The wide list's delete: behind the progress overlay, deletes, then `onRefresh`.
// `store` is the one the pipeline was listed from.
QCoro::Task<void> deletePipelineAction(QWidget *context, std::shared_ptr<PipelineStore> store, QString pipelineId,
                                       std::function<void()> onRefresh);

// The narrow action sheet of a card: Run, Edit, Rename, Share and Delete, over the card's parent
// context. Returns the sheet's content.
QWidget *openPipelineCardSheet(const PipelineCard &card);

// A store failure for the user: the error dialog with its text (an empty text: already shown).
QCoro::Task<void> showStoreFailure(QWidget *context, QString message);

} // namespace qv
