/*
 * Edits an update-column stage by writing straight into its configuration and then building the
 * whole view again from it. The column picker, the value type editor, the filter switch and the
 * condition group all end in changed(), which rebuilds first and notifies the page second.
 * Callbacks hold a QPointer to the editor because dialogs and queued calls can outlast it. On
 * narrow layouts the two add buttons shrink to one, which opens a panel and waits for the choice.
 */
#include "editors/update_column_editor.h"

#include "core/formula/editor/column_picker_field.h"
#include "editors/condition_group_editor.h"
#include "editors/editor_kit.h"
#include "editors/value_type_editor.h"
#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

// The configuration is held by reference and must outlive the editor, while the schema context is
// the editor's own copy. The first rebuild does not call onChanged, since nothing has been edited
// yet.
UpdateColumnEditor::UpdateColumnEditor(UpdateColumnConfig &config, SchemaContext context,
                                       std::function<void()> onChanged, QWidget *parent)
    : StageConfigEditor(parent), m_config(config), m_context(std::move(context)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("update_column_editor"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(10, 0, 10, 0);
    m_column->setSpacing(0);
    rebuild();
}

// The view already matches the configuration when the page's callback runs. Code that alters the
// configuration should end here rather than in rebuild(), which tells the page nothing.
void UpdateColumnEditor::changed()
{
    rebuild();
    if (m_onChanged)
        m_onChanged();
}

void UpdateColumnEditor::rebuild()
{
    // Everything below is created anew from the configuration, so no widget needs syncing by hand.
    // Pointers to child widgets must not be kept across a rebuild.
    clearEditorLayout(m_column);
    QPointer<UpdateColumnEditor> self(this);
    ColumnUpdater &updater = m_config.updater;
    // Null when the schema has no column with the stored id. The picker then starts without a
    // selection and the value type editor is left out.
    const ColumnDefinition *selected = m_context.findColumn(updater.column.id);

    m_column->addSpacing(15);
    ColumnPickerField::Fields picker;
    picker.columns = m_context.columns;
    picker.selected = selected ? std::optional(*selected) : std::nullopt;
    picker.label = QStringLiteral("Select column");
    picker.showType = true;
    picker.asDialog = m_context.wideLayout;
    picker.onChanged = [self](const ColumnDefinition &chosen) {
        if (!self)
            return;
        // A fresh definition: the id and type of the chosen column, no name and no value source.
        ColumnDefinition column(QString(), chosen.type, chosen.id);
        // Assigning a whole new definition discards the previous value source, and the filter goes
        // with it, so picking a column starts the update over.
        self->m_config.updater.column = column;
        self->m_config.updater.filter.reset();
        // Rebuilding clears the layout that holds the picker, which is still running this
        // callback. Queuing the call lets the picker return first; the editor may be gone by then,
        // hence the second check.
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->changed();
            },
            Qt::QueuedConnection);
    };
    m_column->addWidget(new ColumnPickerField(picker, this));
    if (selected) {
        m_column->addSpacing(15);
        // The value type editor edits updater.column itself, not the schema's column found above.
        // Its changes arrive as an action that has to run before the rebuild reads the
        // configuration.
        m_column->addWidget(buildValueTypeEditor(
            m_context, updater.column,
            [self](std::function<void()> action) {
                if (action)
                    action();
                if (self)
                    self->changed();
            },
            this));
    }
    m_column->addSpacing(15);
    m_column->addWidget(editorSwitchRow(
        QStringLiteral("With filter"), QStringLiteral("with_filter"), updater.filter.has_value(),
        [self](bool on) {
            if (!self)
                return;
            dropEditorFocus(self);
            // Switching off destroys the conditions, so switching on again begins with a new
            // FilterCondition instead of the earlier ones.
            if (on)
                self->m_config.updater.filter = FilterCondition(true);
            else
                self->m_config.updater.filter.reset();
            self->changed();
        },
        this));
    m_column->addSpacing(20);
    if (updater.filter) {
        auto *head = new QHBoxLayout;
        head->addWidget(editorText(QStringLiteral("Filter conditions"), this, "titleMedium"), 1);
        // Points inside the optional, so it is valid only while the filter stays set. Each rebuild
        // takes it again for the new buttons.
        FilterCondition *group = &*updater.filter;
        const SchemaContext context = m_context;
        std::function<void(std::function<void()>)> local = [self](std::function<void()> action) {
            if (action)
                action();
            if (self)
                self->changed();
        };
        if (m_context.wideLayout) {
            auto *addCondition = makeButton(QStringLiteral("Add condition"), ButtonVariant::Outlined, this);
            addCondition->setObjectName(QStringLiteral("add_condition"));
            connect(addCondition, &QPushButton::clicked, this, [self, group, context, local] {
                if (self)
                    runDetached(addFilterCondition(group, self, context, local));
            });
            auto *addGroup = makeButton(QStringLiteral("Add condition group"), ButtonVariant::Outlined, this);
            addGroup->setObjectName(QStringLiteral("add_condition_group"));
            connect(addGroup, &QPushButton::clicked, this, [self, group, context, local] {
                if (self)
                    runDetached(addConditionGroup(group, self, context, local));
            });
            head->addWidget(addCondition);
            head->addSpacing(10);
            head->addWidget(addGroup);
        } else {
            auto *add = makeButton(QStringLiteral("Add"), ButtonVariant::Outlined, this);
            add->setObjectName(QStringLiteral("add_filter_entry"));
            connect(add, &QPushButton::clicked, this, [self] {
                if (self)
                    runDetached(self->showAddPanel());
            });
            head->addWidget(add);
        }
        m_column->addLayout(head);
        m_column->addSpacing(5);
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        m_column->addWidget(line);
        m_column->addWidget(new ConditionGroupEditor(
            *group, m_context, false, true,
            [self] {
                if (self)
                    self->changed();
            },
            this));
    }
    m_column->addStretch(1);
}

// Asks which kind of entry to add, waits for the panel to close, then runs the matching add
// coroutine. Closing the panel without pressing a button changes nothing.
QCoro::Task<void> UpdateColumnEditor::showAddPanel()
{
    dropEditorFocus(this);
    QPointer<UpdateColumnEditor> self(this);
    // Which button was pressed; the action runs once the panel has closed.
    auto choice = std::make_shared<int>(-1);
    AppDialogOptions options;
    options.width = 450;
    options.showActions = false;
    options.fillHeight = false;
    options.sheetHandle = true;
    DialogBuilder builder = [choice](QWidget *dialog, const Rebuild &) -> QWidget * {
        auto *panel = new QWidget;
        panel->setObjectName(QStringLiteral("add_filter_panel"));
        panel->setFixedHeight(250);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(15, 15, 15, 15);
        column->setSpacing(15);
        QPointer<QWidget> modal(dialog);
        const QStringList labels{QStringLiteral("Add condition"), QStringLiteral("Add condition group")};
        const QStringList keys{QStringLiteral("add_condition"), QStringLiteral("add_condition_group")};
        // The loop index becomes the stored choice, so the order of labels and keys must agree
        // with the test after the wait: 0 adds a condition, 1 adds a group.
        for (int i = 0; i < 2; ++i) {
            auto *button = makeButton(labels[i], ButtonVariant::Outlined, panel);
            button->setObjectName(keys[i]);
            QObject::connect(button, &QPushButton::clicked, panel, [choice, modal, i] {
                *choice = i;
                if (modal)
                    popDialogRoute(modal);
            });
            column->addWidget(button);
        }
        column->addStretch(1);
        return panel;
    };
    auto task = showAppDialog(builder, this, m_context.wideLayout, options);
    co_await task;
    // The editor may have been destroyed or the filter removed during the wait. A choice still at
    // -1 means no button was pressed.
    if (!self || *choice < 0 || !self->m_config.updater.filter)
        co_return;
    // Taken after the wait, because a pointer obtained before it could refer to a filter that has
    // since been reset.
    FilterCondition *group = &*self->m_config.updater.filter;
    std::function<void(std::function<void()>)> local = [self](std::function<void()> action) {
        if (action)
            action();
        if (self)
            self->changed();
    };
    if (*choice == 0) {
        auto add = addFilterCondition(group, self, self->m_context, local);
        co_await add;
    } else {
        auto add = addConditionGroup(group, self, self->m_context, local);
        co_await add;
    }
}

} // namespace qv
