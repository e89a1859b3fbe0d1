#pragma once

#include "core/table/table_row.h"
#include "services/ui/shared_run_hooks.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

#include <exception>
#include <optional>
#include <vector>

namespace qv {

class InputSource;

// The run wizard's steps. Every page of the wizard and the run dialog it ends in get the same five
// values (SharedRunValues); the pages edit the one record in place. A record is saved only when it
// is neither prepare-only (a stage test collecting its input) nor shared.

// The text a failed step shows in the error dialog; nothing when the user was already told (a store
// that showed its own error dialog).
std::optional<QString> wizardFailureMessage(const std::exception &e);

// The rows of an empty table: the record's row count (at most 1,000,000) of rows holding one ""
// per input column. The record's limit does not apply.
RunTable makeBlankRows(InputSource &source, const Pipeline &pipeline, RuntimeRecord &record);

// The run's input rows: the source's rows for the pipeline and the record, blank rows for an empty
// table, none for a JSON source. Throws ImportError when a value does not convert under a stop
// action.
RunTable wizardRows(const SharedRunValues &values);
// The same for a start of the run: a CSV or workbook source that can read its file again gives its
// text or cells to the table as it converts (the source is spent afterwards, and the wizard reads it
// again when the run dialog closes), so a run holds its rows only once.
RunTable startRows(const SharedRunValues &values);
// startRows on a worker for a source of many rows, behind the progress overlay over `context`; in
// place for a small one. The worker converts copies of the pipeline and the record (the record's
// unmapped headers are taken over afterwards) and shares the source and its string pool, which
// nothing on this thread reads until it is done: the overlay keeps the pages from them, and the
// worker keeps them alive when the pages close meanwhile. Throws as startRows does.
QCoro::Task<RunTable> startRowsInBackground(QWidget *context, SharedRunValues values);

// Whether the variable page must be shown: some variable exists, and in a shared run some variable
// has no preset.
bool variablesMustBeAsked(const Pipeline &pipeline, const RuntimeRecord &record);

// Builds the run dialog over all stages of the pipeline (not a preview) on `rows` and shows it
// over `context`; completes once it has closed.
QCoro::Task<QVariant> openRunDialogAfterWizard(QWidget *context, SharedRunValues values, RunTable rows);

// The "Next" actions of the wizard's pages.
QCoro::Task<void> finishDataRangeStep(QWidget *context, SharedRunValues values);
QCoro::Task<void> finishRowCountStep(QWidget *context, SharedRunValues values);
QCoro::Task<void> finishColumnMatching(QWidget *context, SharedRunValues values);
QCoro::Task<void> finishVariableInput(QWidget *context, SharedRunValues values);

// Opens the first page for the source (the row-count page for an empty table, else the data-range
// page) from `values.context` and completes when it has closed. A stage test calls it with a
// prepare-only record and reads `ready` afterwards.
QCoro::Task<void> openFirstRunPage(SharedRunValues values);
// Opens the variable page and completes when it has closed.
QCoro::Task<void> openVariableInputPage(SharedRunValues values);

// The shared-pipeline page's entries into the wizard.
SharedRunHooks runWizardHooks();

} // namespace qv
