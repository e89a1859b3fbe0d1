#pragma once

#include "core/model/filter_condition.h"
#include "core/model/filter_config.h"
#include "editors/stage_editor.h"

#include <QCoro/QCoroTask>

#include <memory>

class QVBoxLayout;

namespace qv {

// Edits one group of a condition tree in place: the AND/OR row (from two entries on), one row per
// leaf and one card per nested group. The root group of a filter stage is a list with an empty
// hint in the narrow layout; an update-column stage embeds it (`embedded`: nothing for an empty
// group); a nested group is shown on a page of its own (`page`). `onChanged` runs after every
// change is in place.
class ConditionGroupEditor : public StageConfigEditor {
    Q_OBJECT
public:
    ConditionGroupEditor(FilterCondition &group, SchemaContext context, bool page, bool embedded,
                         std::function<void()> onChanged, QWidget *parent = nullptr);
    void rebuild() override;

private:
    QCoro::Task<void> editLeaf(int index);
    QCoro::Task<void> openGroup(int index);

    FilterCondition &m_group;
    SchemaContext m_context;
    bool m_page;
    bool m_embedded;
    std::function<void()> m_onChanged;
    QVBoxLayout *m_column;
};

// The root editor of a filter stage.
StageConfigEditor *buildFilterEditor(FilterConfig &config, const SchemaContext &context,
                                     std::function<void()> onChanged);

// The condition dialog on `condition`, edited in place; Save (enabled while the condition
// validates) runs `done` before the dialog closes. Completes when it has closed.
QCoro::Task<void> editFilterCondition(QWidget *context, std::shared_ptr<FilterCondition> condition,
                                      SchemaContext schema, std::function<void()> done);
// A new leaf in the condition dialog; Save appends it to `group` inside `rebuild`.
QCoro::Task<void> addFilterCondition(FilterCondition *group, QWidget *context, SchemaContext schema,
                                     std::function<void(std::function<void()>)> rebuild);
// A new empty group on its own page; however the page closes, the group is appended to `group`
// inside `rebuild`.
QCoro::Task<void> addConditionGroup(FilterCondition *group, QWidget *context, SchemaContext schema,
                                    std::function<void(std::function<void()>)> rebuild);
// The page of a nested group, "Edit condition group". Completes when it has closed.
QCoro::Task<void> openConditionGroupPage(QWidget *context, FilterCondition *group, SchemaContext schema,
                                         std::function<void()> onChanged);

} // namespace qv
