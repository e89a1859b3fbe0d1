/*
 * Picks, for whichever configuration a stage variant holds, the editor widget and the add-menu
 * entries that go with it. Both functions work on the configuration in place: the widgets and
 * actions keep references or pointers into the variant, so it has to stay alive and keep the same
 * alternative while they are in use. Edits made inside an editor report through onChanged, whereas
 * add actions started from the page finish by calling rebuildPage.
 */
#include "editors/stage_editor.h"

#include "editors/add_column_editor.h"
#include "editors/condition_group_editor.h"
#include "editors/group_editor.h"
#include "editors/sort_editor.h"
#include "editors/update_column_editor.h"
#include "platform/channel/detached_task.h"

namespace qv {

namespace {

// Inherits the call operators of all the lambdas and brings them into one overload set, so
// std::visit selects the lambda by the type the variant holds.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

} // namespace

StageConfigEditor *buildStageEditor(StageConfig &config, const SchemaContext &context, std::function<void()> onChanged)
{
    // There is no catch-all lambda, so adding an alternative to StageConfig stops compilation here
    // until it gets an editor. The explicit return types matter because std::visit needs the same
    // result type from each branch.
    StageConfigEditor *editor = std::visit(
        Overloaded{
            [&](FilterConfig &c) -> StageConfigEditor * { return buildFilterEditor(c, context, onChanged); },
            [&](SortConfig &c) -> StageConfigEditor * { return new SortEditor(c, context, onChanged); },
            [&](AddColumnConfig &c) -> StageConfigEditor * { return new AddColumnEditor(c, context, onChanged); },
            [&](UpdateColumnConfig &c) -> StageConfigEditor * { return new UpdateColumnEditor(c, context, onChanged); },
            [&](GroupConfig &c) -> StageConfigEditor * { return new GroupEditor(c, context, onChanged); },
        },
        config);
    return editor;
}

QList<AddAction> stageEditorAddActions(StageConfig &config, const SchemaContext &context,
                                       std::function<void()> rebuildPage)
{
    if (auto *filter = std::get_if<FilterConfig>(&config)) {
        FilterCondition *root = &filter->condition;
        // The action runs before the page is rebuilt, so the rebuilt page shows its result. Either
        // function may be empty and is then skipped.
        std::function<void(std::function<void()>)> rebuild = [rebuildPage](std::function<void()> action) {
            if (action)
                action();
            if (rebuildPage)
                rebuildPage();
        };
        return {AddAction{QStringLiteral("Add condition"),
                          [root, context, rebuild](QWidget *ctx) {
                              // The menu callback returns void and cannot await, so the coroutine
                              // is started detached and reports back through rebuild.
                              runDetached(addFilterCondition(root, ctx, context, rebuild));
                          }},
                AddAction{QStringLiteral("Add condition group"), [root, context, rebuild](QWidget *ctx) {
                              runDetached(addConditionGroup(root, ctx, context, rebuild));
                          }}};
    }
    if (auto *sort = std::get_if<SortConfig>(&config))
        return sortEditorAddActions(*sort, context, std::move(rebuildPage));
    if (auto *group = std::get_if<GroupConfig>(&config))
        return groupEditorAddActions(*group, context, std::move(rebuildPage));
    // Add-column and update-column stages reach this point and add nothing to the page's menu; the
    // update-column editor carries its own add buttons.
    return {};
}

} // namespace qv
