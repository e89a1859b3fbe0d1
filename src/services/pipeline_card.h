#pragma once

#include "core/model/pipeline.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace qv {

class AppSession;

// The actions of one pipeline of the home page's list (run, edit, rename, share, delete), shared by
// the narrow action sheet, the wide list, the share sheet and the shared run. A plain record: the
// views that show it and the actions that use it are the screens'.
struct PipelineCard {
    bool isValid = false; // the pipeline validated when the list was built
    std::shared_ptr<AppSession> session;
    std::shared_ptr<Pipeline> pipeline; // the live object of the loaded list; edits change it in place
    std::function<void()> refresh;      // rebuilds whoever shows the list
    bool asDialog = false;              // the window's wide-layout flag
    QPointer<QObject> parentContext;    // dialogs and pages of the actions open from here
};

} // namespace qv
