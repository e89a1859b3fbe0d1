#pragma once

#include "core/model/schema_context.h"
#include "core/model/stage_config.h"
#include "ui/common/add_action.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace qv {

// The editor view of one stage configuration, editing it in place. `rebuild` re-syncs the view
// with the configuration after a change made from outside (an add action of the page).
class StageConfigEditor : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void rebuild() { }
};

// The editor of the configuration's kind. `onChanged` runs after every change is in place, so the
// page asks its validation again.
StageConfigEditor *buildStageEditor(StageConfig &config, const SchemaContext &context, std::function<void()> onChanged);

// The entries the stage settings page adds to its add menu for this configuration.
QList<AddAction> stageEditorAddActions(StageConfig &config, const SchemaContext &context,
                                       std::function<void()> rebuildPage);

} // namespace qv
