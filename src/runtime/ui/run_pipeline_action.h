#pragma once

#include "core/model/pipeline.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

namespace qv {

class AppSession;
class InputSource;

// Starts the run wizard for `pipeline` on a loaded source: loads the pipeline's stored run record
// behind the progress overlay, then opens the row-count page for an empty source, else the
// data-range page (`asDialog` as the screen that opened it). Completes once the first page is open.
QCoro::Task<void> runPipelineAction(QWidget *context, std::shared_ptr<AppSession> session,
                                    std::shared_ptr<Pipeline> pipeline, bool asDialog,
                                    std::shared_ptr<InputSource> source);

} // namespace qv
