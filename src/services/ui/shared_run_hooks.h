#pragma once

#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace qv {

class AppSession;
class InputSource;

// The five values every page of the run wizard is given, the record and the source shared-owned
// (the record carries the shared pipeline's share settings and is never stored), and the view
// context the first page opens from.
struct SharedRunValues {
    std::shared_ptr<Pipeline> pipeline;
    std::shared_ptr<RuntimeRecord> record;
    std::shared_ptr<InputSource> source;
    std::shared_ptr<AppSession> session;
    bool asDialog = false;
    QPointer<QWidget> context;
};

// The run wizard's pages and the run dialog sit above this folder: the app installs them here.
struct SharedRunHooks {
    std::function<void(SharedRunValues)> fileRunSetup;       // a CSV or XLSX source
    std::function<void(SharedRunValues)> emptyTableRunSetup; // the row count is chosen there
    std::function<void(SharedRunValues)> variableInput;      // some variable has no preset
    // All stages over `blankRows` empty rows, not a preview, a modal that a click outside keeps.
    std::function<void(SharedRunValues, int blankRows)> runDialog;
};

void installSharedRunHooks(SharedRunHooks hooks);
const SharedRunHooks &sharedRunHooks();

} // namespace qv
