/*
 * Edits the list of sort keys and, in a dialog, a single key. SortEditor draws a row for each key;
 * editing one passes a shared copy to editSortCondition(), whose form changes that copy in place,
 * and the copy returns to the list only if Save ran the done callback. Adding works the same way
 * with a new key that is appended on Save. The rows' callbacks remember list positions, so the
 * rows are rebuilt after the list changes.
 */
#include "editors/sort_editor.h"

#include "core/formula/editor/column_picker_field.h"
#include "editors/editor_kit.h"
#include "platform/channel/detached_task.h"
#include "ui/common/navigation/dialogs.h"

#include <QPointer>
#include <QVBoxLayout>

namespace qv {

namespace {

// The content of the sort key dialog; the remembered type is the chosen column's.
class SortForm : public QWidget {
public:
    // A column id the schema does not know leaves m_type empty, and the form then shows the column
    // picker without the order menu.
    SortForm(std::shared_ptr<SortCondition> key, SchemaContext schema, Rebuild dialogRebuild)
        : m_key(std::move(key)), m_schema(std::move(schema)), m_dialogRebuild(std::move(dialogRebuild))
    {
        setObjectName(QStringLiteral("sort_form"));
        if (const ColumnDefinition *c = m_schema.findColumn(m_key->columnId))
            m_type = c->type;
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(10, 0, 10, 10);
        m_column->setSpacing(0);
        refresh();
    }

    // Lays the form out again from the key and m_type. It runs at construction and after each
    // column choice, since the order labels depend on the column's type.
    void refresh()
    {
        clearEditorLayout(m_column);
        QPointer<SortForm> self(this);
        const ColumnDefinition *selected = m_schema.findColumn(m_key->columnId);
        m_column->addSpacing(15);
        ColumnPickerField::Fields picker;
        picker.columns = m_schema.columns;
        picker.selected = selected ? std::optional(*selected) : std::nullopt;
        picker.label = QStringLiteral("Sort by column");
        picker.showType = true;
        picker.asDialog = m_schema.wideLayout;
        picker.onChanged = [self](const ColumnDefinition &chosen) {
            if (!self)
                return;
            self->m_key->columnId = chosen.id;
            // Only the id and type change here; the direction stays. A key on a text column shown
            // as "A -> Z" reads "1 -> 9" once a number column is chosen.
            self->m_type = chosen.type;
            // Queued because refresh() clears the layout holding the picker whose callback is
            // still running.
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->refresh();
                },
                Qt::QueuedConnection);
        };
        m_column->addWidget(new ColumnPickerField(picker, this));
        m_column->addSpacing(15);
        if (m_type) {
            // Entry 0 means ascending in the labels, in the selected index and in the callback.
            // Changing the order in one of them alone would reverse the sort the user asked for.
            m_column->addWidget(labeledMenu(
                QStringLiteral("Order"), QStringLiteral("sort_order"),
                {sortOrderLabel(*m_type, true), sortOrderLabel(*m_type, false)}, m_key->ascending ? 0 : 1,
                [self](int index) {
                    if (!self)
                        return;
                    self->m_key->ascending = index == 0;
                    if (self->m_dialogRebuild)
                        self->m_dialogRebuild();
                },
                this));
        }
        m_column->addStretch(1);
        // Whether Save is allowed depends on the key's column id, which this form changes on its
        // own, so the dialog has to be told. In the first refresh() this call comes while the form
        // is still being constructed.
        if (m_dialogRebuild)
            m_dialogRebuild();
    }

private:
    // The same object that the dialog's canSave and the opener hold, so they see an edit at once,
    // before Save.
    std::shared_ptr<SortCondition> m_key;
    SchemaContext m_schema;
    Rebuild m_dialogRebuild;
    std::optional<ColumnType> m_type;
    QVBoxLayout *m_column;
};

} // namespace

QString sortOrderLabel(ColumnType type, bool ascending)
{
    if (type == ColumnType::text)
        return ascending ? QStringLiteral("A -> Z") : QStringLiteral("Z -> A");
    return ascending ? QStringLiteral("1 -> 9") : QStringLiteral("9 -> 1");
}

// The config is kept by reference and changed in place, so it has to outlive the editor.
SortEditor::SortEditor(SortConfig &config, SchemaContext context, std::function<void()> onChanged, QWidget *parent)
    : StageConfigEditor(parent), m_config(config), m_context(std::move(context)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("sort_editor"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    rebuild();
}

void SortEditor::rebuild()
{
    clearEditorLayout(m_column);
    QPointer<SortEditor> self(this);
    if (m_config.conditions.isEmpty()) {
        // The wide dialog offers the addition as a button of its own, the narrow page behind its "+".
        m_column->addWidget(editorHintBox(m_context.wideLayout
                                              ? QStringLiteral("Click \"Add condition\" to add a sort condition.")
                                              : QStringLiteral("Tap + to add a sort condition."),
                                          0.7, this));
        m_column->addStretch(1);
        return;
    }
    for (int i = 0; i < m_config.conditions.size(); ++i) {
        const SortCondition &key = m_config.conditions[i];
        // A key whose column is not in the schema still gets a row, so that it can be given
        // another column or removed.
        const ColumnDefinition *c = m_context.findColumn(key.columnId);
        m_column->addWidget(editorListRow(
            QStringLiteral("sort_row"), c ? c->name : QStringLiteral("Column not found"), !c,
            c ? sortOrderLabel(c->type, key.ascending) : QStringLiteral("Unknown"), false,
            [self, i] {
                if (self)
                    runDetached(self->editAt(i));
            },
            [self, i] {
                // The position dates from when the row was built, so it is checked against the
                // current list before anything is removed.
                if (!self || i >= self->m_config.conditions.size())
                    return;
                self->m_config.conditions.removeAt(i);
                self->rebuild();
                if (self->m_onChanged)
                    self->m_onChanged();
            },
            true, this));
    }
    m_column->addStretch(1);
}

// Waits for the dialog and then writes the result back by position. Nothing in the config changes
// while the dialog is open.
QCoro::Task<void> SortEditor::editAt(int index)
{
    if (index >= m_config.conditions.size())
        co_return;
    QPointer<SortEditor> self(this);
    auto copy = std::make_shared<SortCondition>(m_config.conditions[index]);
    // Closing the dialog looks the same with or without Save; only this flag, set by done, tells
    // them apart.
    auto saved = std::make_shared<bool>(false);
    std::function<void()> done = [saved] { *saved = true; };
    auto task = editSortCondition(this, m_context, copy, done);
    co_await task;
    // The editor may be gone and the list shorter after the wait. With index 2 and two keys left,
    // the edit is dropped instead of being written past the end. self is tested first because the
    // other test reads through it.
    if (!self || !*saved || index >= self->m_config.conditions.size())
        co_return;
    self->m_config.conditions[index] = *copy;
    self->rebuild();
    if (self->m_onChanged)
        self->m_onChanged();
}

QCoro::Task<void> editSortCondition(QWidget *context, SchemaContext schema, std::shared_ptr<SortCondition> key,
                                    std::function<void()> done)
{
    AppDialogOptions options;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    // Reads the shared key when asked instead of a value taken at opening, so a column chosen
    // later in the form counts.
    options.canSave = [key] { return !key->columnId.isEmpty(); };
    // Save has nothing to copy, as the form has already changed the key; done only lets the caller
    // take the result.
    options.onSave = [done](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        if (done)
            done();
        co_return;
    };
    DialogBuilder builder = [key, schema](QWidget *, const Rebuild &rebuild) -> QWidget * {
        return new SortForm(key, schema, rebuild);
    };
    const bool wide = schema.wideLayout;
    auto task = showAppDialog(builder, context, wide, options);
    co_await task;
}

QList<AddAction> sortEditorAddActions(SortConfig &config, const SchemaContext &context,
                                      std::function<void()> rebuildPage)
{
    // The action keeps this pointer and writes through it on Save, so the config has to outlive
    // both the action and an open dialog.
    SortConfig *target = &config;
    return {AddAction{QStringLiteral("Add condition"), [target, context, rebuildPage](QWidget *ctx) {
                          // Everything is passed as a parameter because parameters are copied into
                          // the coroutine's frame. Captures would stay in the lambda object, which
                          // is destroyed when the handler returns, while the dialog is still open.
                          auto run = [](QWidget *ctx, SortConfig *target, SchemaContext context,
                                        std::function<void()> rebuildPage) -> QCoro::Task<void> {
                              auto key = std::make_shared<SortCondition>();
                              // Appending puts the new key last, so it has the lowest precedence.
                              std::function<void()> done = [target, key] { target->conditions << *key; };
                              auto task = editSortCondition(ctx, context, key, done);
                              co_await task;
                              if (rebuildPage)
                                  rebuildPage();
                          };
                          runDetached(run(ctx, target, context, rebuildPage));
                      }}};
}

} // namespace qv
