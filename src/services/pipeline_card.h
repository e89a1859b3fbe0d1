#pragma once

#include "core/model/pipeline.h"
#include "services/app_session.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace qv {

class PipelineStore;

// The actions of one pipeline of the home page's list (run, edit, rename, share, delete), shared by
// the narrow action sheet, the wide list, the share sheet and the shared run. A plain record: the
// views that show it and the actions that use it are the screens'.
struct PipelineCard {
    bool isValid = false; // the pipeline validated when the list was built
    std::shared_ptr<AppSession> session;
    // The store the pipeline was listed from: its edits go there, even after the session changed
    // stores (a login from a prompt). Null: the session's current store.
    std::shared_ptr<PipelineStore> store;
    std::shared_ptr<Pipeline> pipeline; // the live object of the loaded list; edits change it in place
    std::function<void()> refresh;      // rebuilds whoever shows the list
    bool asDialog = false;              // the window's wide-layout flag
    QPointer<QObject> parentContext;    // dialogs and pages of the actions open from here
};

// Where the card's edits go: the store it was listed from, else the session's current one.
inline std::shared_ptr<PipelineStore> storeOf(const PipelineCard &card)
{
    if (card.store)
        return card.store;
    return card.session ? card.session->store : nullptr;
}

} // namespace qv
