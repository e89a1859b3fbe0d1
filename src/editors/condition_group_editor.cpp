/*
 * Builds the screens that edit a tree of filter conditions, where an entry is either a leaf
 * testing one column or a group with entries of its own. ConditionGroupEditor shows one level of
 * the tree as rows. A leaf's row opens a dialog on a copy, which is written back on saving, while
 * a group's row opens a page that edits the nested group in place and can open deeper ones the
 * same way. Changes go into the FilterCondition first; the rows are then rebuilt from it and
 * onChanged is told.
 */
#include "editors/condition_group_editor.h"

#include "core/formula/editor/column_picker_field.h"
#include "core/model/validation.h"
#include "editors/condition_value_field.h"
#include "editors/editor_kit.h"
#include "platform/channel/detached_task.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qv {

namespace {

// These operators need no value to compare with, so the form leaves out the variable and case
// switches for them.
bool blankTest(Operator op)
{
    return op == Operator::isBlank || op == Operator::isNotBlank;
}

// The content of the condition dialog, rebuilt from the condition after every structural change.
class ConditionForm : public QWidget {
public:
    // The first refresh() ends in syncSave(), so dialogRebuild is already called during
    // construction, while the dialog's builder is still running.
    ConditionForm(std::shared_ptr<FilterCondition> condition, SchemaContext schema, Rebuild dialogRebuild)
        : m_condition(std::move(condition)), m_schema(std::move(schema)), m_dialogRebuild(std::move(dialogRebuild))
    {
        setObjectName(QStringLiteral("condition_form"));
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(10, 15, 10, 15);
        m_column->setSpacing(0);
        refresh();
    }

    void refresh()
    {
        clearEditorLayout(m_column);
        FilterCondition &c = *m_condition;
        const ColumnDefinition *found = m_schema.findColumn(c.columnId);
        // Empty when the id names no column of the schema. The operator menu and both switches are
        // then left out, and the picker and the value field remain.
        const std::optional<ColumnDefinition> column = found ? std::optional(*found) : std::nullopt;
        QPointer<ConditionForm> self(this);

        m_column->addSpacing(15);
        ColumnPickerField::Fields picker;
        picker.columns = m_schema.columns;
        picker.selected = column;
        picker.label = QStringLiteral("Select column");
        picker.showType = true;
        picker.asDialog = m_schema.wideLayout;
        picker.onChanged = [self](const ColumnDefinition &chosen) {
            if (self)
                self->chooseColumn(chosen);
        };
        m_column->addWidget(new ColumnPickerField(picker, this));
        m_column->addSpacing(15);
        if (column) {
            const QList<Operator> &ops = operatorsByType(column->type);
            QStringList labels;
            for (Operator op : ops)
                labels << operatorInfo(op).label;
            // The callback keeps its own copy of the operator list, so the index it gets refers to
            // the labels that were shown. An operator that does not belong to the column's type
            // gives the index -1 here.
            m_column->addWidget(labeledMenu(
                QStringLiteral("Operator"), QStringLiteral("condition_operator"), labels, int(ops.indexOf(c.operator_)),
                [self, ops](int index) {
                    if (!self)
                        return;
                    // The value stays as it is, since the column's type has not changed. The
                    // refresh is needed because the switches, the pattern hint and the value field
                    // all depend on the operator.
                    self->m_condition->operator_ = ops.value(index);
                    self->refreshLater();
                },
                this));
        }
        if (c.operator_ == Operator::textPatternMatch || c.operator_ == Operator::textPatternNotMatch) {
            m_column->addSpacing(5);
            m_column->addWidget(
                editorText(QStringLiteral("Input pattern must follow ECMAScript RegExp format."), this, "caption"));
        }
        if (column && !blankTest(c.operator_)) {
            m_column->addSpacing(10);
            m_column->addWidget(editorSwitchRow(
                QStringLiteral("Use variable"), QStringLiteral("use_variable"), c.useVar,
                [self](bool on) {
                    if (!self)
                        return;
                    self->m_condition->useVar = on;
                    // With a variable the value holds the variable's id, otherwise the text to
                    // compare with. Neither makes sense as the other, so switching over starts
                    // from nothing.
                    self->m_condition->value.clear();
                    self->refreshLater();
                },
                this));
        }
        if (column && column->type == ColumnType::text && !blankTest(c.operator_)) {
            m_column->addSpacing(10);
            m_column->addWidget(editorSwitchRow(
                QStringLiteral("Case sensitive"), QStringLiteral("case_sensitive"), c.caseSensitive,
                [self](bool on) {
                    if (!self)
                        return;
                    dropEditorFocus(self);
                    self->m_condition->caseSensitive = on;
                    // No other part of the form depends on this switch, so telling the dialog is
                    // enough.
                    self->syncSave();
                },
                this));
        }
        m_column->addSpacing(15);
        m_column->addWidget(new ConditionValueField(
            column, c.operator_, c.useVar, m_schema, c.value,
            [self](const QString &value) {
                if (!self)
                    return;
                // Stored without a refresh, which would replace the value field while the user is
                // still in it.
                self->m_condition->value = value;
                self->syncSave();
            },
            this));
        m_column->addStretch(1);
        // A rebuild follows a change of column, operator or variable use, each of which can make
        // the condition valid or invalid.
        syncSave();
    }

private:
    // Keeps the operator and value when the type stays the same: going from one text column to
    // another changes the id alone. Going from text to number takes the first operator of the
    // number list and clears the value, as the old ones may not fit. An unknown previous column
    // counts as a change of type.
    void chooseColumn(const ColumnDefinition &chosen)
    {
        FilterCondition &c = *m_condition;
        const ColumnDefinition *before = m_schema.findColumn(c.columnId);
        c.columnId = chosen.id;
        if (!before || before->type != chosen.type) {
            c.operator_ = operatorsByType(chosen.type).value(0);
            c.value.clear();
        }
        refreshLater();
    }

    // The sender of a change is part of the content: rebuild once its signal has returned.
    void refreshLater()
    {
        // With the form as the context object, Qt drops the queued call if the form is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    }

    void syncSave()
    {
        if (m_dialogRebuild)
            m_dialogRebuild();
    }

    // Shared with the dialog's canSave check and with the caller that takes over the result, so an
    // edit made here is seen by both without being handed on.
    std::shared_ptr<FilterCondition> m_condition;
    SchemaContext m_schema;
    Rebuild m_dialogRebuild;
    QVBoxLayout *m_column;
};

// Gives the operator's label followed by the value, and sets red, which must not be null, when the
// leaf cannot work as it stands.
QString leafSubtitle(const FilterCondition &leaf, const SchemaContext &context, bool *red)
{
    const ColumnDefinition *column = context.findColumn(leaf.columnId);
    *red = true;
    // A missing column ends here too, because without its type the operator cannot be checked.
    if (!column || !operatorFits(leaf.operator_, column->type))
        return QStringLiteral("Invalid operator");
    QString value = leaf.value;
    *red = false;
    if (leaf.useVar) {
        // Assumed missing until the search finds it: a value equal to the id of a variable is
        // shown as that variable's name, and without a match this text stays, in red.
        value = QStringLiteral("Column not found");
        *red = true;
        for (const ColumnDefinition &v : context.variables) {
            if (v.id == leaf.value) {
                value = v.name;
                *red = false;
                break;
            }
        }
    }
    return operatorInfo(leaf.operator_).label + u' ' + value;
}

} // namespace

// The group is kept by reference and edited in place, so it must outlive the editor. The page flag
// only picks the size of the empty hint; an embedded editor leaves out the hint and the closing
// stretch.
ConditionGroupEditor::ConditionGroupEditor(FilterCondition &group, SchemaContext context, bool page, bool embedded,
                                           std::function<void()> onChanged, QWidget *parent)
    : StageConfigEditor(parent), m_group(group), m_context(std::move(context)), m_page(page), m_embedded(embedded),
      m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("condition_group_editor"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    rebuild();
}

void ConditionGroupEditor::rebuild()
{
    clearEditorLayout(m_column);
    QPointer<ConditionGroupEditor> self(this);
    auto changed = [self] {
        if (!self)
            return;
        // The rows carry indexes into the conditions, so they are renewed before onChanged lets
        // others react.
        self->rebuild();
        if (self->m_onChanged)
            self->m_onChanged();
    };
    auto &entries = m_group.conditions;
    if (entries.empty()) {
        if (!m_embedded && !m_context.wideLayout)
            m_column->addWidget(
                editorHintBox(QStringLiteral("Tap + to add a filter condition."), m_page ? 0.85 : 0.7, this));
        if (!m_embedded)
            m_column->addStretch(1);
        return;
    }
    // A single entry has nothing to be linked with. The group's op is kept while the switch is
    // hidden and shows again with the second entry.
    if (entries.size() >= 2) {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 0, 0, 0);
        layout->addWidget(editorText(QStringLiteral("Operator: "), row, "titleMedium"), 1);
        auto *andOr = new SegmentedButton({QStringLiteral("AND"), QStringLiteral("OR")}, row);
        andOr->setObjectName(QStringLiteral("condition_link"));
        andOr->setAccessibleName(QStringLiteral("Operator"));
        andOr->setCompact(true);
        // Anything other than OR is shown as AND.
        andOr->setCurrentIndex(m_group.op == QLatin1String("OR") ? 1 : 0);
        connect(andOr, &SegmentedButton::currentIndexChanged, this, [this, changed](int index) {
            m_group.op = index == 1 ? QStringLiteral("OR") : QStringLiteral("AND");
            changed();
        });
        layout->addWidget(andOr);
        m_column->addWidget(row);
    }
    for (int i = 0; i < int(entries.size()); ++i) {
        const FilterCondition &entry = entries[size_t(i)];
        // Holds the index and not the entry, because changes to the vector can move its elements.
        // After removing row 1 of 3, the old row 2 is entry 1, which is why changed() must rebuild
        // the rows at once.
        auto remove = [self, i, changed] {
            if (!self || i >= int(self->m_group.conditions.size()))
                return;
            self->m_group.conditions.erase(self->m_group.conditions.begin() + i);
            changed();
        };
        if (entry.group) {
            // Checks the nested group as a whole, so a fault deep inside it shows on this row as
            // well.
            const bool valid = validateFilterCondition(entry, m_context);
            m_column->addWidget(editorListRow(
                QStringLiteral("condition_group_row"), QStringLiteral("Condition group"), !valid, QString(), false,
                [self, i] {
                    if (self)
                        runDetached(self->openGroup(i));
                },
                remove, true, this));
            continue;
        }
        const ColumnDefinition *column = m_context.findColumn(entry.columnId);
        bool subtitleRed = false;
        const QString subtitle = leafSubtitle(entry, m_context, &subtitleRed);
        m_column->addWidget(editorListRow(
            QStringLiteral("condition_row"), column ? column->name : QStringLiteral("Column not found"), !column,
            subtitle, subtitleRed,
            [self, i] {
                if (self)
                    runDetached(self->editLeaf(i));
            },
            remove, false, this));
    }
    // The page's floating "+" lies over its bottom: the last row can be scrolled clear of it. The
    // dialog has its buttons above.
    if (!m_context.wideLayout)
        m_column->addSpacing(100);
    if (!m_embedded)
        m_column->addStretch(1);
}

// Works on a copy, so cancelling the dialog leaves the group untouched.
QCoro::Task<void> ConditionGroupEditor::editLeaf(int index)
{
    if (index >= int(m_group.conditions.size()))
        co_return;
    QPointer<ConditionGroupEditor> self(this);
    auto copy = std::make_shared<FilterCondition>(copyFilterCondition(m_group.conditions[size_t(index)]));
    // Set by the dialog's save callback and read after the wait, which otherwise could not tell
    // saving from cancelling.
    auto saved = std::make_shared<bool>(false);
    std::function<void()> done = [saved] { *saved = true; };
    auto task = editFilterCondition(this, copy, m_context, done);
    co_await task;
    // The editor may be gone by now, or the list may have shrunk: index 2 is no longer usable with
    // 2 entries left. self has to be tested first, as the group is reached through it.
    if (!self || !*saved || index >= int(self->m_group.conditions.size()))
        co_return;
    self->m_group.conditions[size_t(index)] = *copy;
    self->rebuild();
    if (self->m_onChanged)
        self->m_onChanged();
}

// Hands the page a pointer to the entry itself, so edits take effect at once and need no writing
// back. The pointer holds only while the conditions vector is not resized, so entries must not be
// added or removed at this level until the page closes.
QCoro::Task<void> ConditionGroupEditor::openGroup(int index)
{
    if (index >= int(m_group.conditions.size()))
        co_return;
    QPointer<ConditionGroupEditor> self(this);
    auto task = openConditionGroupPage(this, &m_group.conditions[size_t(index)], m_context, m_onChanged);
    co_await task;
    if (!self)
        co_return;
    // Nested edits can change whether the group is valid, which its row here shows. This runs, and
    // onChanged is told, even if the page was closed without an edit.
    self->rebuild();
    if (self->m_onChanged)
        self->m_onChanged();
}

// The editor comes back without a parent, so the caller has to give it one or delete it. It refers
// to config.condition, which must live as long.
StageConfigEditor *buildFilterEditor(FilterConfig &config, const SchemaContext &context,
                                     std::function<void()> onChanged)
{
    return new ConditionGroupEditor(config.condition, context, false, false, std::move(onChanged));
}

// Finishes when the dialog closes, and calls done on saving alone. The form writes into the
// condition as the user goes along, even if the dialog is then cancelled, so callers pass a copy
// or a new condition, not one in use.
QCoro::Task<void> editFilterCondition(QWidget *context, std::shared_ptr<FilterCondition> condition,
                                      SchemaContext schema, std::function<void()> done)
{
    AppDialogOptions options;
    options.width = 450;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.canSave = [condition, schema] { return validateFilterCondition(*condition, schema); };
    options.onSave = [done](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        if (done)
            done();
        co_return;
    };
    DialogBuilder builder = [condition, schema](QWidget *, const Rebuild &rebuild) -> QWidget * {
        auto *form = new ConditionForm(condition, schema, rebuild);
        return new FitScrollArea(form);
    };
    const bool wide = schema.wideLayout;
    auto task = showAppDialog(builder, context, wide, options);
    co_await task;
}

// Appends a new leaf to the group once it is saved; a cancelled dialog adds nothing. The group
// must outlive the dialog, since the save callback holds a plain pointer to it.
QCoro::Task<void> addFilterCondition(FilterCondition *group, QWidget *context, SchemaContext schema,
                                     std::function<void(std::function<void()>)> rebuild)
{
    auto condition = std::make_shared<FilterCondition>(false);
    std::function<void()> done = [group, condition, rebuild] {
        std::function<void()> append = [group, condition] { group->conditions.push_back(*condition); };
        // The append is handed over as an action, so that the receiver can run it and then renew
        // its own view. Without a receiver it runs directly.
        if (rebuild)
            rebuild(append);
        else
            append();
    };
    auto task = editFilterCondition(context, condition, std::move(schema), done);
    co_await task;
}

// Appends the new group after its page has closed, with whatever conditions it then holds, even
// none. Until then the group belongs to this coroutine, whose frame keeps it alive for the page
// that edits it through a plain pointer.
QCoro::Task<void> addConditionGroup(FilterCondition *group, QWidget *context, SchemaContext schema,
                                    std::function<void(std::function<void()>)> rebuild)
{
    auto created = std::make_shared<FilterCondition>(true);
    // The group is not part of the filter yet, so edits on its page have nothing to report.
    std::function<void()> nothing = [] {};
    auto task = openConditionGroupPage(context, created.get(), std::move(schema), nothing);
    co_await task;
    std::function<void()> append = [group, created] { group->conditions.push_back(*created); };
    if (rebuild)
        rebuild(append);
    else
        append();
}

// Edits the group directly, without a copy, so the pointer must stay good until the page closes.
QCoro::Task<void> openConditionGroupPage(QWidget *context, FilterCondition *group, SchemaContext schema,
                                         std::function<void()> onChanged)
{
    auto *editor = new ConditionGroupEditor(*group, schema, true, false, onChanged);
    // The add dialog runs detached from the page, so its callback may find the editor gone.
    QPointer<ConditionGroupEditor> target(editor);
    TabbedPageScaffold::Fields f;
    f.asDialog = schema.wideLayout;
    f.title = QStringLiteral("Edit condition group");
    f.dialogWidth = 450;
    f.dialogMaxHeight = 450;
    f.scrollable = true;
    f.showActions = schema.wideLayout;
    f.saveText = QStringLiteral("Save");
    f.body = editor;
    f.addActions = {AddAction{QStringLiteral("Add condition"), [group, schema, target, onChanged](QWidget *ctx) {
                                  std::function<void(std::function<void()>)> rebuild =
                                      [target, onChanged](std::function<void()> action) {
                                          // The new condition has to be in the group before the
                                          // rebuild, or its row would be missing.
                                          action();
                                          if (target)
                                              target->rebuild();
                                          if (onChanged)
                                              onChanged();
                                      };
                                  // The button's handler cannot wait for the dialog. It returns at
                                  // once, and the result arrives through rebuild when the user
                                  // saves.
                                  runDetached(addFilterCondition(group, ctx, schema, rebuild));
                              }}};
    auto *page = new TabbedPageScaffold(f);
    page->setObjectName(QStringLiteral("condition_group_page"));
    const bool wide = schema.wideLayout;
    auto task = openScreen(context, wide, page);
    co_await task;
}

} // namespace qv
