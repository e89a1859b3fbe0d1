#pragma once

#include "core/model/aggregation.h"
#include "core/model/group_config.h"
#include "editors/stage_editor.h"

#include <QCoro/QCoroTask>

#include <memory>

class QVBoxLayout;

namespace qv {

// The editor of a group stage: the mode and its chooser, the count the mode needs, the group
// columns and the aggregations.
class GroupEditor : public StageConfigEditor {
    Q_OBJECT
public:
    GroupEditor(GroupConfig &config, SchemaContext context, std::function<void()> onChanged, QWidget *parent = nullptr);
    void rebuild() override;

private:
    void changed();
    QCoro::Task<void> editAt(int index);
    QCoro::Task<void> chooseMode();

    GroupConfig &m_config;
    SchemaContext m_context;
    std::function<void()> m_onChanged;
    QVBoxLayout *m_column;
};

// A new aggregation: no name, no source, operator "first" and a new id.
Aggregation newAggregation();
// The aggregation dialog on `aggregation`, edited in place; Save (enabled while it validates) runs
// `done` before the dialog closes. Completes when it has closed.
QCoro::Task<void> editAggregation(QWidget *context, SchemaContext schema, std::shared_ptr<Aggregation> aggregation,
                                  std::function<void()> done);
// The mode chooser; a tap sets the configuration's mode and closes it. Completes when it has closed.
QCoro::Task<void> showGroupModeChooser(QWidget *context, GroupConfig *config, bool asDialog);
// "Add group column" and, in aggregation mode, "Add aggregation".
QList<AddAction> groupEditorAddActions(GroupConfig &config, const SchemaContext &context,
                                       std::function<void()> rebuildPage);

} // namespace qv
