/*
 * Shows a pipeline's stages as a scrollable, reorderable list of cards and turns each card's
 * actions into changes of the pipeline. A card keeps its index and a copy of the list's fields,
 * and looks the stage up in the pipeline again when it is edited or added below. Edit, add and
 * delete wrap their work in a function that goes through the link's confirmedChange; a reorder
 * uses changeInPlace. These run as detached coroutines during which the card may go away, so they
 * copy what they need before the first wait.
 */
#include "app/editor/stage_list.h"

#include "app/editor/editor_widgets.h"
#include "app/editor/stage_settings_page.h"
#include "core/model/validation.h"
#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/glyph_icon.h"
#include "ui/common/navigation/bottom_sheet.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/save_refused.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace qv {

namespace {

constexpr int kActionSheetHeight = 280;

QLabel *nameLabel(const QString &name, bool valid, QWidget *parent)
{
    auto *l = new ElidedLabel(name, parent);
    l->setObjectName(QStringLiteral("stage_name"));
    l->setProperty("textStyle", QStringLiteral("titleMedium"));
    l->setProperty("invalid", !valid);
    if (!valid)
        setSchemeStyleSheet(l, [](const ColorScheme &c) { return QStringLiteral("QLabel { color: %1; }").arg(c.error.name()); });
    return l;
}

// A text button with its glyph as an icon, in the primary colour or, for a destructive action, the
// error colour.
QPushButton *cardAction(const QString &text, char16_t glyph, QWidget *parent, bool destructive = false)
{
    auto *b = makeButton(text, ButtonVariant::Text, parent);
    // The caption doubles as the object name, and the action sheet gives its buttons the same
    // names, so rewording a caption also renames the widget.
    b->setObjectName(text);
    b->setAccessibleName(text);
    setGlyphIcon(b, glyph, [destructive] { return destructive ? currentScheme().error : currentScheme().primary; });
    // A widget has one style sheet and setting it replaces the last, so the destructive branch has
    // to carry the padding together with the colour.
    if (destructive)
        setSchemeStyleSheet(b, [](const ColorScheme &c) {
            return QStringLiteral("QPushButton { padding: 4px 6px; color: %1; }").arg(c.error.name());
        });
    else
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 6px; }"));
    return b;
}

// Opens the stage settings page and tells the editor once it has closed, saved or not.
QCoro::Task<void> openStagePage(QWidget *context, bool wide, StageSettingsPage::Fields fields, EditorChanged changed)
{
    // The fields and the callback are taken by value so that they live in the coroutine's frame
    // while the page is open. The context is not touched after the wait, as it may be gone by
    // then.
    co_await openScreen(context, wide, new StageSettingsPage(std::move(fields)));
    if (changed)
        changed();
}

} // namespace

// Gives the names in stage order, duplicates included. The default index of -1 matches no stage:
// for stages saving as "a", nothing and "b" the result is a, b, and with exceptIndex 0 it is just
// b.
QStringList savedTableNames(const Pipeline &pipeline, int exceptIndex)
{
    QStringList names;
    for (int i = 0; i < pipeline.stages.size(); ++i) {
        const Stage &s = pipeline.stages[i];
        // A set but empty name means that "Save as" was switched on and not yet named, so it
        // reserves nothing.
        if (i != exceptIndex && s.saveAs && !s.saveAs->isEmpty())
            names.append(*s.saveAs);
    }
    return names;
}

// The body reads m_fields throughout, because the parameter has already been moved from. The
// narrow layout makes the whole card clickable and returns early; the wide one goes on to build a
// row of buttons.
StageCard::StageCard(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QString::number(m_fields.index));
    setAccessibleName(m_fields.name);
    setToolTip(m_fields.invalidReason);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new Card(Card::Style::Outlined, this);
    outer->addWidget(card);
    if (!m_fields.list.asDialog) {
        card->setClickable(true);
        connect(card, &Card::clicked, this, &StageCard::openActionSheet);
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        // The number shown counts from one while the object name keeps the plain index: the first
        // card reads 1 and is named "0".
        auto *number = plainLabel(QString::number(m_fields.index + 1), card, "titleMedium");
        number->setObjectName(QStringLiteral("stage_number"));
        row->addWidget(number);
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(nameLabel(m_fields.name, m_fields.isValid, card));
        if (!m_fields.description.isEmpty()) {
            auto *d = new ElidedLabel(m_fields.description, card);
            d->setProperty("textStyle", QStringLiteral("caption"));
            text->addWidget(d);
        }
        // The stretch gives the text the width left over, so a long name is elided instead of
        // pushing the type label out.
        row->addLayout(text, 1);
        row->addWidget(plainLabel(m_fields.typeLabel, card, "label"));
        card->body()->addLayout(row);
        return;
    }
    // The type stands beside the name, above the actions: the row of actions takes the card's
    // whole width, so at the narrowest wide window the type is not squeezed out of it.
    // The row of actions sets the card's narrowest width; it has to fit beside the list's scroll
    // bar at the narrowest wide window, so the text buttons' own padding is all the space between.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(20, 0, 12, 0);
    column->setSpacing(4);
    auto *title = new QHBoxLayout;
    title->setSpacing(14);
    title->addWidget(nameLabel(m_fields.name, m_fields.isValid, card), 1);
    title->addWidget(plainLabel(m_fields.typeLabel, card, "label"));
    column->addLayout(title);
    if (!m_fields.description.isEmpty()) {
        auto *d = new ElidedLabel(m_fields.description, card);
        d->setProperty("textStyle", QStringLiteral("caption"));
        column->addWidget(d);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    auto *edit = cardAction(QStringLiteral("Edit stage"), icons::kEdit, card);
    auto *below = cardAction(QStringLiteral("Add stage below"), icons::kAdd, card);
    auto *test = cardAction(QStringLiteral("Test"), icons::kPlay, card);
    auto *remove = cardAction(QStringLiteral("Delete"), icons::kDelete, card, true);
    connect(edit, &QPushButton::clicked, this, &StageCard::editStage);
    connect(below, &QPushButton::clicked, this, &StageCard::addStageBelow);
    connect(test, &QPushButton::clicked, this, &StageCard::testStage);
    // Deleting is itself a coroutine and has to be started here; the other three actions are plain
    // methods that start their own tasks.
    connect(remove, &QPushButton::clicked, this, [this] { runDetached(deleteStage()); });
    for (QPushButton *b : {edit, below, test, remove})
        buttons->addWidget(b);
    buttons->addStretch(1);
    column->addLayout(buttons);
    card->body()->addLayout(column);
}

void StageCard::openActionSheet()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    auto *sheet = new BottomSheet(true);
    sheet->setObjectName(QStringLiteral("stage_actions"));
    RouteSpec spec;
    spec.kind = RouteKind::Sheet;
    spec.sheetMaxWidth = 0;
    spec.sheetFullHeight = true;
    spec.sheetMaxHeight = kActionSheetHeight;
    Route *route = nav->push(sheet, spec);
    // The sheet's handlers can run after the card was replaced or the route closed, so both are
    // held by pointers that turn null with their object.
    QPointer<Route> sheetRoute(route);
    QPointer<StageCard> self(this);
    auto *column = sheet->body();
    column->setContentsMargins(16, column->contentsMargins().top(), 16, 8);
    const std::pair<QString, std::function<void()>> entries[] = {
        {QStringLiteral("Edit stage"),
         [self] {
             if (self)
                 self->editStage();
         }},
        {QStringLiteral("Add stage below"),
         [self] {
             if (self)
                 self->addStageBelow();
         }},
        {QStringLiteral("Test"),
         [self] {
             if (self)
                 self->testStage();
         }},
    };
    for (const auto &[label, action] : entries) {
        auto *b = makeButton(label, ButtonVariant::Tonal, sheet);
        b->setObjectName(label);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A copy of its own: a structured binding in a capture list is beyond clang 14, which
        // checks these sources too.
        const auto run = action;
        // Closes the sheet before running the action, so that the page is not opened while the
        // sheet is still in front. Delete below works the other way round.
        connect(b, &QPushButton::clicked, sheet, [sheetRoute, run] {
            if (sheetRoute)
                sheetRoute->close();
            run();
        });
        column->addWidget(b);
        column->addSpacing(10);
    }
    auto *remove = makeButton(QStringLiteral("Delete"), ButtonVariant::Tonal, sheet);
    remove->setObjectName(QStringLiteral("Delete"));
    remove->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSchemeStyleSheet(remove,
                        [](const ColorScheme &c) { return QStringLiteral("QPushButton { color: %1; }").arg(c.error.name()); });
    connect(remove, &QPushButton::clicked, sheet, [sheetRoute, self] {
        // The lambda captures nothing and takes both pointers as parameters: parameters are copied
        // into the coroutine's frame, while captures would vanish with the temporary lambda at the
        // first suspension. The sheet closes after the deletion has been settled, and the route is
        // tested again because it may have gone during the wait.
        runDetached([](QPointer<Route> r, QPointer<StageCard> card) -> QCoro::Task<void> {
            if (card)
                co_await card->deleteStage();
            if (r)
                r->close();
        }(sheetRoute, self));
    });
    column->addWidget(remove);
    column->addSpacing(10);
    column->addStretch(1);
    // Has to come last: the route was pushed with an empty sheet, so its action buttons did not
    // exist until now.
    route->focusFirst();
}

void StageCard::editStage()
{
    const StageListFields list = m_fields.list;
    const int index = m_fields.index;
    // The card's index dates from when the list was built, so it may lie past the end of a
    // pipeline that has since become shorter; then nothing opens.
    if (index >= list.link.pipeline->stages.size())
        return;
    StageSettingsPage::Fields f;
    f.stage = list.link.pipeline->stages[index];
    f.stageContext = m_fields.stageContext;
    // An existing stage opens on "Stage settings", tab 1; a new one opens on tab 0, where its type
    // is picked.
    f.initialTab = 1;
    // The stage's own table name is left out, or canSave would count it as taken and refuse to
    // save the stage unchanged.
    f.takenTableNames = savedTableNames(*list.link.pipeline, index);
    f.onSave = [list, index](QWidget *ctx, Stage stage) -> QCoro::Task<void> {
        const std::function<void(Pipeline &)> change = [index, stage](Pipeline &p) {
            // Checked again because the page may have been open for a while; if the stage's place
            // no longer exists, the change leaves the pipeline as it is.
            if (index < p.stages.size())
                p.stages[index] = stage;
        };
        // A refusal is passed on as an exception. The settings page's save does not catch it, so
        // it travels on to whoever started the save.
        if (!co_await list.link.confirmedChange(ctx, change))
            throw SaveRefused();
    };
    runDetached(openStagePage(this, list.asDialog, f, list.onChanged));
}

void StageCard::addStageBelow()
{
    const StageListFields list = m_fields.list;
    const int index = m_fields.index;
    if (index >= list.link.pipeline->stages.size())
        return;
    // The columns as they are after this stage, whatever it saves and applies.
    SchemaContext context = m_fields.stageContext.withoutTables();
    // The condition tests whether the stage has a configuration. Without one the new stage starts
    // from the columns that reach this stage.
    if (const std::optional<StageConfig> &config = list.link.pipeline->stages[index].config)
        applySchema(*config, context);
    StageSettingsPage::Fields f;
    f.stageContext = context;
    f.initialTab = 0;
    // Nothing is left out here, since a new stage has no saved name of its own yet.
    f.takenTableNames = savedTableNames(*list.link.pipeline);
    f.onSave = [list, index](QWidget *ctx, Stage stage) -> QCoro::Task<void> {
        const std::function<void(Pipeline &)> change = [index, stage](Pipeline &p) {
            // Limits the position to the list's current end. With index 1 of three stages the new
            // one goes to position 2; if just one stage is left by then, min(2, 1) appends it at
            // 1.
            p.stages.insert(std::min<int>(index + 1, int(p.stages.size())), stage);
        };
        if (!co_await list.link.confirmedChange(ctx, change))
            throw SaveRefused();
    };
    runDetached(openStagePage(this, list.asDialog, f, list.onChanged));
}

void StageCard::testStage()
{
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    runDetached(qv::testStage(this, m_fields.list.link.pipeline, m_fields.stageContext, m_fields.index,
                              m_fields.list.testInput, m_fields.list.onTestInput));
}

QCoro::Task<void> StageCard::deleteStage()
{
    // Copies of the fields and index serve the rest of the coroutine, which does not read the
    // card's members after the wait.
    const StageListFields list = m_fields.list;
    const int index = m_fields.index;
    const std::function<void(Pipeline &)> change = [index](Pipeline &p) {
        if (index < p.stages.size())
            p.stages.removeAt(index);
    };
    // The answer is not looked at, so the callback below runs whether or not the stage was
    // deleted.
    co_await list.link.confirmedChange(this, change);
    if (list.onChanged)
        list.onChanged();
}

StageList::StageList(StageListFields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("stage_list"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The link's pipeline must not be null; it is dereferenced without a test.
    const Pipeline &p = *m_fields.link.pipeline;
    if (p.stages.isEmpty()) {
        layout->addWidget(makeHint(m_fields.asDialog ? QString() : QStringLiteral("Tap + to add a new stage"), this));
        return;
    }
    QPointer<StageList> self(this);
    const EditorLink link = m_fields.link;
    // A new order can make a stage invalid: the editor's parent (the pipeline's card and its Run
    // action) learns of it at once, as of any other change of the list.
    const std::function<void()> show = m_fields.onChanged ? m_fields.onChanged : m_fields.rebuildEditor;
    // The handler passes the positions on as reported, and reorderStages converts them. The task
    // gets its own copies of the link and the callback, so it does not rely on this list for them.
    auto *list = new ReorderableList(8, [self, link, show](int from, int to) {
        if (self)
            runDetached(reorderStages(self, link, from, to, show));
    });
    for (int i = 0; i < p.stages.size(); ++i) {
        const Stage &s = p.stages[i];
        StageCard::Fields f;
        f.index = i;
        f.name = s.name;
        f.typeLabel = stageTypeLabel(s.type);
        f.description = s.description;
        // Each stage is checked against the context stored with it, which holds what reaches that
        // stage.
        f.isValid = validateStage(s, s.schemaContext);
        // Validity and reason come from different checks, so a name can be red while the tooltip
        // stays empty.
        f.invalidReason = stageIdClash(s, s.schemaContext).value_or(QString());
        f.stageContext = s.schemaContext;
        f.list = m_fields;
        auto *card = new StageCard(f, list);
        // Keeps the order in which the cards were built; a reorder does not update it.
        m_cards.append(card);
        list->addRow(card);
    }
    // Created without a parent because the scroll area takes ownership in setWidget.
    auto *padded = new QWidget;
    auto *column = new QVBoxLayout(padded);
    const int vertical = m_fields.asDialog ? 0 : 10;
    column->setContentsMargins(10, vertical, 10, vertical);
    column->addWidget(list);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(padded);
    layout->addWidget(scroll);
}

QCoro::Task<void> reorderStages(QWidget *context, EditorLink link, int oldIndex, int newIndex,
                                std::function<void()> show)
{
    const QList<Stage> &stages = link.pipeline->stages;
    // A new index equal to the count is allowed: it is the gap after the last stage. The old index
    // must name an existing stage.
    if (oldIndex < 0 || oldIndex >= stages.size() || newIndex < 0 || newIndex > stages.size())
        co_return;
    // Taking the stage out shifts later positions down by one. With A B C D, moving 0 to gap 2
    // becomes move(0, 1) and gives B A C D; moving 3 to 1 needs no correction and gives A D B C.
    // An index equal to the count is larger than any valid old index, so it comes down to the last
    // position, as QList::move requires.
    if (oldIndex < newIndex)
        --newIndex;
    const std::function<void(Pipeline &)> change = [oldIndex, newIndex](Pipeline &p) {
        p.stages.move(oldIndex, newIndex);
    };
    // The contexts follow the new order at once (a stage moved above the one adding its column
    // shows invalid).
    co_await link.changeInPlace(context, change, show);
}

} // namespace qv
