/*
 * Edits a group stage's configuration in place: GroupEditor draws it, and the dialogs and add
 * actions below alter it. Adding, removing or replacing something redraws the whole column from
 * the configuration, while a typed count is only stored and reported. The dialogs are coroutines,
 * so the editor can be gone when one resumes; it is therefore reached through a QPointer
 * afterwards. An aggregation is edited on a shared object and enters the configuration only on
 * Save, whereas the mode chooser writes to the configuration directly. The editor, the chooser and
 * the add actions refer to the caller's configuration without owning it, so it must outlive them.
 */
#include "editors/group_editor.h"

#include "core/formula/editor/column_picker_field.h"
#include "core/model/enum_names.h"
#include "core/model/validation.h"
#include "editors/editor_kit.h"
#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// The chooser shows one card for each entry, in this order; a mode left out here could not be
// picked.
constexpr GroupMode kModes[] = {GroupMode::aggregation, GroupMode::topn, GroupMode::expand};

QString modeName(GroupMode mode)
{
    switch (mode) {
    case GroupMode::topn: return QStringLiteral("TopN");
    case GroupMode::expand: return QStringLiteral("Expand");
    // Leaves the switch for the return below, so a value outside the enum also yields a name.
    // Without a default label the compiler can warn when a new mode is not handled.
    case GroupMode::aggregation: break;
    }
    return QStringLiteral("Aggregation");
}

QString modeTitle(GroupMode mode)
{
    return modeName(mode) + QStringLiteral(" mode");
}

QString modeDescription(GroupMode mode)
{
    switch (mode) {
    case GroupMode::topn:
        return QStringLiteral("This mode focuses on preserving the top n rows within each group of your table, while "
                              "maintaining its original structure. To ensure meaningful results, it's often combined "
                              "with a sorting stage beforehand.");
    case GroupMode::expand:
        return QStringLiteral("Add n new rows to each group. Values in grouped columns will be copied to the new "
                              "rows, while other columns will remain empty. Original rows won't change. For example, "
                              "with a spreadsheet of 5 user names, grouping by name and expanding by 3 creates 15 "
                              "rows with usernames repeated and other data blank.");
    case GroupMode::aggregation: break;
    }
    return QStringLiteral("This mode will group rows with identical values, Within each group, calculations are "
                          "performed using operators. Each group is then represented by a single row. Columns not "
                          "involved in the grouping or aggregation are removed for a clear and focused view.");
}

// The operators that accept a column of `type`, in declaration order.
QList<GroupOperator> operatorsFor(ColumnType type)
{
    QList<GroupOperator> out;
    // Casting the counter relies on the enumerators running from 0 without gaps.
    for (int i = 0; i < int(enumCount<GroupOperator>()); ++i) {
        const auto &accepts = groupOperatorInfo(GroupOperator(i)).accepts;
        // An operator with no accepted type set takes columns of every type.
        if (!accepts || *accepts == type)
            out << GroupOperator(i);
    }
    return out;
}

QWidget *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(5);
    return line;
}

// The content of the aggregation dialog.
class AggregationForm : public QWidget {
public:
    // The aggregation is shared with the dialog's Save check and with whoever opened it, so each
    // edit made here is seen there at once. refresh() ends by calling `dialogRebuild`, which
    // therefore already runs while the form is being constructed.
    AggregationForm(std::shared_ptr<Aggregation> aggregation, SchemaContext schema, Rebuild dialogRebuild)
        : m_agg(std::move(aggregation)), m_schema(std::move(schema)), m_dialogRebuild(std::move(dialogRebuild))
    {
        setObjectName(QStringLiteral("aggregation_form"));
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(10, 0, 10, 0);
        m_column->setSpacing(15);
        refresh();
    }

    // Draws the form anew from the aggregation, since the chosen source column decides which
    // operators the menu offers and whether the error is shown.
    void refresh()
    {
        clearEditorLayout(m_column);
        QPointer<AggregationForm> self(this);
        m_column->addSpacing(0);
        auto *name = new OutlinedField(QStringLiteral("New column name"), this);
        name->setObjectName(QStringLiteral("aggregation_name"));
        name->lineEdit()->setAccessibleName(QStringLiteral("New column name"));
        name->setText(m_agg->name);
        // Typing stores the name and updates the dialog but does not refresh: that would replace
        // the field and lose the cursor.
        connect(name->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &t) {
            m_agg->name = t;
            sync();
        });
        m_column->addWidget(name);
        // Null when the schema has no column with this id, either because none was chosen yet or
        // because the chosen one is gone.
        const ColumnDefinition *source = m_schema.findColumn(m_agg->sourceId);
        ColumnPickerField::Fields picker;
        picker.columns = m_schema.columns;
        picker.selected = source ? std::optional(*source) : std::nullopt;
        picker.label = QStringLiteral("Source column");
        picker.showType = true;
        picker.asDialog = m_schema.wideLayout;
        // The picker can answer after the form has been destroyed, so the form is reached through
        // the QPointer and not through `this`.
        picker.onChanged = [self](const ColumnDefinition &chosen) {
            if (!self)
                return;
            self->m_agg->sourceId = chosen.id;
            self->refreshLater();
        };
        m_column->addWidget(new ColumnPickerField(picker, this));
        // No function can be offered before a source is chosen. A source that was chosen but is no
        // longer in the schema still gets here, with an empty operator list, and so shows the
        // error below.
        if (!m_agg->sourceId.isEmpty()) {
            const QList<GroupOperator> ops = source ? operatorsFor(source->type) : QList<GroupOperator>();
            QStringList labels;
            for (GroupOperator op : ops)
                labels << groupOperatorInfo(op).label;
            auto *box = new QWidget(this);
            auto *col = new QVBoxLayout(box);
            col->setContentsMargins(0, 0, 0, 0);
            // indexOf gives -1 for an operator that the column type does not accept, which leaves
            // the menu without a shown entry. `ops` is captured by value, so the index is looked
            // up in the same list the menu was filled from.
            col->addWidget(labeledMenu(
                QStringLiteral("Aggregate function"), QStringLiteral("aggregate_function"), labels,
                int(ops.indexOf(m_agg->operator_)),
                [self, ops](int index) {
                    if (!self)
                        return;
                    self->m_agg->operator_ = ops.value(index);
                    self->refreshLater();
                },
                box));
            // Changing the source column keeps the operator, so one that fitted the old type can
            // be wrong for the new one. It is flagged here and stays until the user picks another.
            if (!ops.contains(m_agg->operator_)) {
                auto *error = editorText(QStringLiteral("Invalid function"), box, "error");
                error->setObjectName(QStringLiteral("invalid_function"));
                col->addWidget(error);
            }
            m_column->addWidget(box);
        }
        m_column->addSpacing(0);
        m_column->addStretch(1);
        // The Save button depends on the aggregation's validity, which a new source or operator
        // may have changed.
        sync();
    }

private:
    void refreshLater()
    {
        // Queued, so that the picker or menu whose callback is running finishes its work before
        // refresh() clears it. With `this` as the receiver, the call is dropped if the form is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    }
    void sync()
    {
        if (m_dialogRebuild)
            m_dialogRebuild();
    }

    std::shared_ptr<Aggregation> m_agg;
    SchemaContext m_schema;
    Rebuild m_dialogRebuild;
    QVBoxLayout *m_column;
};

} // namespace

Aggregation newAggregation()
{
    return Aggregation(QString(), GroupOperator::first, QString());
}

GroupEditor::GroupEditor(GroupConfig &config, SchemaContext context, std::function<void()> onChanged, QWidget *parent)
    : StageConfigEditor(parent), m_config(config), m_context(std::move(context)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("group_editor"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Calls rebuild() and not changed(), so opening the editor is not reported as an edit.
    rebuild();
}

// For changes that add, drop or alter what the column shows. The editor is redrawn first, so it
// already matches the configuration when the owner is told.
void GroupEditor::changed()
{
    rebuild();
    if (m_onChanged)
        m_onChanged();
}

// Takes everything it shows from the configuration and the context and keeps no state between
// calls, so it can also be used after the configuration was altered from outside, as the add
// actions do.
void GroupEditor::rebuild()
{
    clearEditorLayout(m_column);
    QPointer<GroupEditor> self(this);
    const bool wide = m_context.wideLayout;

    auto *modeRow = new QHBoxLayout;
    auto *mode = editorText(QStringLiteral("Current mode: ") + modeName(m_config.mode), this, "titleMedium");
    mode->setObjectName(QStringLiteral("current_mode"));
    modeRow->addWidget(mode, 1);
    auto *change = makeButton(QStringLiteral("Change"), ButtonVariant::Text, this);
    change->setObjectName(QStringLiteral("change_mode"));
    connect(change, &QPushButton::clicked, this, [self] {
        // The click handler cannot wait for a coroutine, so the chooser runs detached and
        // chooseMode() applies the result itself.
        if (self)
            runDetached(self->chooseMode());
    });
    modeRow->addWidget(change);
    m_column->addLayout(modeRow);
    m_column->addSpacing(10);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    m_column->addWidget(divider);

    // Makes the callback for a count field; the flag picks which of the two counts it writes.
    auto onCount = [self](bool limit) {
        return [self, limit](int n) {
            if (!self)
                return;
            (limit ? self->m_config.limit : self->m_config.expandCount) = n;
            // Calls the owner directly and skips changed(), because a rebuild would replace the
            // field the user is typing in.
            if (self->m_onChanged)
                self->m_onChanged();
        };
    };
    // Expand and TopN each have a count of their own; aggregation has none, so no field is added
    // for it.
    if (m_config.mode == GroupMode::expand) {
        m_column->addSpacing(10);
        m_column->addWidget(digitsField(QStringLiteral("Expand count"), QStringLiteral("expand_count"),
                                        m_config.expandCount, onCount(false), this));
    } else if (m_config.mode == GroupMode::topn) {
        m_column->addSpacing(10);
        m_column->addWidget(
            digitsField(QStringLiteral("Limit"), QStringLiteral("limit"), m_config.limit, onCount(true), this));
    }

    m_column->addSpacing(15);
    if (!m_config.byColumns.isEmpty()) {
        m_column->addWidget(editorText(QStringLiteral("Group columns"), this, "titleMedium"));
        m_column->addSpacing(10);
        m_column->addWidget(separator(this));
        for (int i = 0; i < m_config.byColumns.size(); ++i) {
            // Null for an id that the schema no longer has. The row then appears in red but keeps
            // its delete button, so the stale id can be removed.
            const ColumnDefinition *c = m_context.findColumn(m_config.byColumns[i]);
            m_column->addWidget(editorListRow(
                QStringLiteral("group_column_row"), c ? c->name : QStringLiteral("Column not found"), !c, QString(),
                false, {},
                [self, i] {
                    // The index is fixed when the row is built and stays right because each
                    // removal redraws all rows: deleting index 1 of a, b, c leaves a, c, and the
                    // new row for c carries 1. The bound covers a list that became shorter in some
                    // other way.
                    if (!self || i >= self->m_config.byColumns.size())
                        return;
                    self->m_config.byColumns.removeAt(i);
                    self->changed();
                },
                false, this));
            m_column->addSpacing(6);
        }
    } else if (!wide) {
        auto *hint = editorText(QStringLiteral("Tap + to add group columns"), this, "caption");
        hint->setObjectName(QStringLiteral("group_columns_hint"));
        hint->setAlignment(Qt::AlignCenter);
        m_column->addWidget(hint);
    }

    m_column->addSpacing(20);
    // TopN only hides the aggregations. They remain in the configuration and are listed again when
    // the mode is switched back.
    if (m_config.mode != GroupMode::topn && !m_config.aggs.isEmpty()) {
        m_column->addSpacing(25);
        m_column->addWidget(editorText(QStringLiteral("Aggregations"), this, "titleMedium"));
        m_column->addSpacing(10);
        m_column->addWidget(separator(this));
        for (int i = 0; i < m_config.aggs.size(); ++i) {
            const Aggregation &agg = m_config.aggs[i];
            const ColumnDefinition *source = m_context.findColumn(agg.sourceId);
            // Validity picks both the wording and the colour of the subtitle. A valid aggregation
            // shows its operator's function, an invalid one the upper-cased enum name, in red; the
            // source in brackets reads "Column not found" when it is missing.
            const bool valid = validateAggregation(agg, m_context);
            const QString sourceName = source ? source->name : QStringLiteral("Column not found");
            const QString subtitle =
                (valid ? groupOperatorInfo(agg.operator_).function : enumName(agg.operator_).toUpper()) + u'('
                + sourceName + u')';
            m_column->addWidget(editorListRow(
                QStringLiteral("aggregation_row"), agg.name, false, subtitle, !valid,
                [self, i] {
                    // editAt() checks the index itself, so only the editor's existence is tested
                    // here.
                    if (self)
                        runDetached(self->editAt(i));
                },
                [self, i] {
                    if (!self || i >= self->m_config.aggs.size())
                        return;
                    self->m_config.aggs.removeAt(i);
                    self->changed();
                },
                false, this));
            m_column->addSpacing(6);
        }
        // The page's floating "+" lies over its bottom: the last row can be scrolled clear of it.
        // The dialog has its buttons above.
        if (!wide)
            m_column->addSpacing(100);
    }
    // Takes up the spare height, so the rows stay together at the top.
    m_column->addStretch(1);
}

// Edits a copy in the dialog and writes it back only after Save, so a cancelled dialog leaves the
// configuration as it was.
QCoro::Task<void> GroupEditor::editAt(int index)
{
    if (index >= m_config.aggs.size())
        co_return;
    QPointer<GroupEditor> self(this);
    auto copy = std::make_shared<Aggregation>(m_config.aggs[index]);
    // The end of the task does not tell saving from cancelling; this flag does. It is shared
    // because both the dialog's callback and this coroutine need it.
    auto saved = std::make_shared<bool>(false);
    std::function<void()> done = [saved] { *saved = true; };
    auto task = editAggregation(this, m_context, copy, done);
    co_await task;
    // While the dialog was open the editor may have been destroyed or the list shortened. `self`
    // has to be tested first, since the configuration is reached through it. With index 1 and a
    // list cut from two entries to one, 1 >= 1 holds and the edit is dropped.
    if (!self || !*saved || index >= self->m_config.aggs.size())
        co_return;
    self->m_config.aggs[index] = *copy;
    self->changed();
}

// The chooser sets the mode in the configuration itself and does not say whether anything was
// picked, so the redraw and the report follow every close.
QCoro::Task<void> GroupEditor::chooseMode()
{
    QPointer<GroupEditor> self(this);
    auto task = showGroupModeChooser(this, &m_config, m_context.wideLayout);
    co_await task;
    if (self)
        self->changed();
}

// The parameters are taken by value, so they live in the coroutine's frame for as long as the
// dialog is open, even if the caller's own objects go.
QCoro::Task<void> editAggregation(QWidget *context, SchemaContext schema, std::shared_ptr<Aggregation> aggregation,
                                  std::function<void()> done)
{
    AppDialogOptions options;
    options.width = 400;
    options.maxHeight = 400;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    // Looks at the shared aggregation each time it is called and so judges the form's current
    // content, not the state at opening.
    options.canSave = [aggregation, schema] { return validateAggregation(*aggregation, schema); };
    options.onSave = [done](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        if (done)
            done();
        co_return;
    };
    DialogBuilder builder = [aggregation, schema](QWidget *, const Rebuild &rebuild) -> QWidget * {
        return new AggregationForm(aggregation, schema, rebuild);
    };
    const bool wide = schema.wideLayout;
    auto task = showAppDialog(builder, context, wide, options);
    co_await task;
}

QCoro::Task<void> showGroupModeChooser(QWidget *context, GroupConfig *config, bool asDialog)
{
    AppDialogOptions options;
    options.width = 450;
    options.sheetMaxHeight = 700;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.fillHeight = false;
    // There is nothing to save: the tap on a card is the whole choice.
    options.showActions = false;
    DialogBuilder builder = [config](QWidget *dialog, const Rebuild &) -> QWidget * {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("group_mode_chooser"));
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(4, 10, 4, 30);
        column->setSpacing(10);
        QPointer<QWidget> modal(dialog);
        for (GroupMode mode : kModes) {
            auto *card = new Card(Card::Style::Outlined, list);
            card->setObjectName(enumName(mode));
            card->setAccessibleName(modeTitle(mode));
            card->setClickable(true);
            card->setCursor(Qt::PointingHandCursor);
            // Marks the mode in force when the chooser is built.
            if (mode == config->mode)
                card->setSelected(true);
            auto *title = editorText(modeTitle(mode), card, "titleMedium");
            auto *description = editorText(modeDescription(mode), card, "caption");
            description->setWordWrap(true);
            card->body()->addWidget(title);
            card->body()->addSpacing(10);
            card->body()->addWidget(description);
            QObject::connect(card, &Card::clicked, card, [config, mode, modal] {
                // Stored before the dialog is popped, so whoever waits for the chooser to close
                // finds the new mode in place.
                config->mode = mode;
                if (modal)
                    popDialogRoute(modal);
            });
            column->addWidget(card);
        }
        column->addStretch(1);
        return new FitScrollArea(list);
    };
    auto task = showAppDialog(builder, context, asDialog, options);
    co_await task;
}

QList<AddAction> groupEditorAddActions(GroupConfig &config, const SchemaContext &context,
                                       std::function<void()> rebuildPage)
{
    // The actions run long after this call returns, so they hold a pointer to the caller's
    // configuration and a copy of the context. They do not go through GroupEditor::changed(),
    // which leaves `rebuildPage` as their only notice of a change.
    GroupConfig *target = &config;
    QList<AddAction> actions;
    actions << AddAction{QStringLiteral("Add group column"), [target, context, rebuildPage](QWidget *ctx) {
                             // Worked out at each tap, so columns added since the actions were
                             // made are left out too. With columns a, b, c and b already grouped,
                             // the list offers a and c, which keeps duplicates out.
                             QList<ColumnDefinition> free;
                             for (const ColumnDefinition &c : context.columns)
                                 if (!target->byColumns.contains(c.id))
                                     free << c;
                             std::function<void(const ColumnDefinition &)> chosen =
                                 [target, rebuildPage](const ColumnDefinition &c) {
                                     target->byColumns << c.id;
                                     if (rebuildPage)
                                         rebuildPage();
                                 };
                             runDetached(showColumnList(ctx, free, chosen, true, context.wideLayout));
                         }};
    // The mode is read when the list is made, not at the tap; after a mode change the actions have
    // to be asked for again.
    if (config.mode == GroupMode::aggregation) {
        actions << AddAction{QStringLiteral("Add aggregation"), [target, context, rebuildPage](QWidget *ctx) {
                                 // A fresh aggregation for each tap, shared by the form that fills
                                 // it and the callback that appends it. It joins the configuration
                                 // only on Save, so cancelling leaves no half-filled entry behind.
                                 auto created = std::make_shared<Aggregation>(newAggregation());
                                 std::function<void()> done = [target, created, rebuildPage] {
                                     target->aggs << *created;
                                     if (rebuildPage)
                                         rebuildPage();
                                 };
                                 runDetached(editAggregation(ctx, context, created, done));
                             }};
    }
    return actions;
}

} // namespace qv
