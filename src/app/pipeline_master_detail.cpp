/*
 * Shows a list of pipelines beside an editor for the selected one. The selected index is the state
 * the two sides share: select() changes it, and rebuild() clamps it, builds the rows anew and
 * points the editor at that pipeline. Row buttons start detached tasks, so their handlers hold a
 * guarded pointer to this widget and copies of what the task needs. Renames and edits come back
 * through rebuild() on the same list, while adding and deleting call the owner's onRefresh, since
 * this widget doesn't change its list itself.
 */
#include "app/pipeline_master_detail.h"

#include "app/editor/pipeline_editor.h"
#include "app/lazy_column.h"
#include "app/pipeline_card_actions.h"
#include "app/pipeline_tile.h"
#include "platform/channel/detached_task.h"
#include "services/app_session.h"
#include "services/ui/share_sheet.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/glyph_icon.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"
#include "ui/common/theme/rounded_button_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kListWidth = 500;

// The style rule covers the disabled state alone. Its alpha of 97 out of 255 draws the glyph at
// about 38% opacity.
QToolButton *rowButton(char16_t glyph, const QString &toolTip, const QString &key, bool enabled, QWidget *parent)
{
    QToolButton *b = makeIconButton(glyph, toolTip, parent);
    b->setObjectName(key);
    b->setEnabled(enabled);
    setSchemeStyleSheet(b, [](const ColorScheme &c) {
        return QStringLiteral("QToolButton:disabled { color: rgba(%1, %2, %3, 97); }")
            .arg(c.onSurface.red())
            .arg(c.onSurface.green())
            .arg(c.onSurface.blue());
    });
    return b;
}

} // namespace

PipelineMasterDetail::PipelineMasterDetail(Fields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("pipeline_master_detail"));
    // Reads m_fields because `fields` has been moved from. When no id matches, the index keeps its
    // initial 0, the first pipeline.
    for (int i = 0; i < m_fields.pipelines.size(); ++i) {
        if (!m_fields.selectedId.isEmpty() && m_fields.pipelines[i]->id == m_fields.selectedId) {
            m_selectedIndex = i;
            break;
        }
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);

    // With an empty list there is no list card, row column or editor, and those pointers stay
    // null; rebuild() returns early in that case.
    if (!m_fields.pipelines.isEmpty()) {
        auto *listCard = new Card(Card::Style::Outlined, this);
        listCard->setObjectName(QStringLiteral("pipeline_list"));
        // The tiles are at most 500 wide; the editor takes the rest of the window.
        listCard->setFixedWidth(460);
        listCard->body()->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(listCard);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *content = new QWidget;
        content->setAutoFillBackground(false);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        // The header is part of the scrolled content, so it moves away with the rows.
        auto *header = new QWidget(content);
        header->setMaximumWidth(kListWidth);
        auto *headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(30, 10, 30, 10);
        auto *title = new QLabel(QStringLiteral("Pipelines"), header);
        title->setStyleSheet(QStringLiteral("QLabel { font-size: 22px; }"));
        headerRow->addWidget(title, 1);
        auto *addButton = makeButton(QStringLiteral("Add"), ButtonVariant::Tonal, header);
        setGlyphIcon(addButton, icons::kAdd, [] { return currentScheme().onSecondaryContainer; }, 20);
        addButton->setObjectName(QStringLiteral("add_pipeline"));
        addButton->setAccessibleName(QStringLiteral("Add"));
        addButton->setStyleSheet(roundedButtonStyle(10));
        connect(addButton, &QPushButton::clicked, this, [this] { add(); });
        headerRow->addWidget(addButton);
        column->addWidget(header);
        column->addSpacing(15);

        // Rows are made on demand: the column calls buildRow() with an index below the count set
        // next.
        m_rows = new LazyColumn(scroll, [this](int index) { return buildRow(index); }, content);
        m_rows->setCount(int(m_fields.pipelines.size()));
        column->addWidget(m_rows);
        // Takes the spare height, so a short list stays at the top.
        column->addStretch(1);
        scroll->setWidget(content);
        listCard->body()->addWidget(scroll);
        m_listCard = listCard;
        row->addWidget(listCard);
    }

    auto *detail = new Card(Card::Style::Outlined, this);
    detail->setObjectName(QStringLiteral("pipeline_detail"));
    detail->body()->setContentsMargins(8, 4, 8, 8);
    if (!m_fields.pipelines.isEmpty()) {
        PipelineEditor::Fields editor;
        editor.pipeline = m_fields.pipelines[m_selectedIndex];
        editor.session = m_fields.session;
        editor.store = m_fields.store;
        editor.asDialog = true;
        QPointer<PipelineMasterDetail> self(this);
        // The editor hands over its change as a function. It runs before the rebuild, so the rows
        // show and validate the new values, and it runs even if this widget is already gone.
        editor.onChanged = [self](std::function<void()> change) {
            if (change)
                change();
            if (self)
                self->rebuild();
        };
        m_editor = new PipelineEditor(std::move(editor), detail);
        detail->body()->addWidget(m_editor);
    } else if (m_fields.landing) {
        detail->body()->addWidget(m_fields.landing(detail), 1);
    }
    row->addWidget(detail, 1);
    // The editor already holds the selected pipeline, so this call just builds the rows.
    rebuild();
}

PipelineEditor *PipelineMasterDetail::editor() const
{
    return m_editor;
}

// An index outside the list leaves the selection as it was: with three pipelines, 0 to 2 are
// taken, -1 and 3 are ignored.
void PipelineMasterDetail::select(int index)
{
    if (index < 0 || index >= m_fields.pipelines.size())
        return;
    m_selectedIndex = index;
    rebuild();
}

void PipelineMasterDetail::rebuild()
{
    // Besides the null row column, an empty list would give std::clamp an upper bound of -1 below
    // its lower bound of 0, which is undefined.
    if (m_fields.pipelines.isEmpty())
        return;
    m_selectedIndex = std::clamp(m_selectedIndex, 0, int(m_fields.pipelines.size()) - 1);
    // The old rows may hold the button whose click asked for this: they go after it returns.
    m_rows->rebuild();
    // Compares the objects, not their contents: after an edit in place the editor is left alone,
    // and it is switched only when another pipeline is selected.
    if (m_editor && m_editor->pipeline() != m_fields.pipelines[m_selectedIndex])
        m_editor->setPipeline(m_fields.pipelines[m_selectedIndex]);
}

// Validity and login state are read while the row is built, so a row shows a change of either only
// after a rebuild.
QWidget *PipelineMasterDetail::buildRow(int index)
{
    const std::shared_ptr<Pipeline> &pipeline = m_fields.pipelines[index];
    const bool valid = isPipelineValid(*pipeline, m_fields.session.get(), true);
    const bool loggedIn = m_fields.session && m_fields.session->isLoggedIn;

    QPointer<PipelineMasterDetail> self(this);
    PipelineCard card;
    card.isValid = valid;
    card.session = m_fields.session;
    card.store = m_fields.store;
    card.pipeline = pipeline;
    // Redraws from the list in memory; it doesn't go through onRefresh.
    card.refresh = [self] {
        if (self)
            self->rebuild();
    };
    card.asDialog = true;
    card.parentContext = this;

    // Has no parent yet; the tile adopts it below as its trailing widget.
    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    auto *run = rowButton(icons::kPlay, QStringLiteral("Run pipeline"), QStringLiteral("run_button"), valid, buttons);
    auto *rename =
        rowButton(icons::kRename, QStringLiteral("Edit pipeline"), QStringLiteral("rename_button"), true, buttons);
    auto *share = rowButton(icons::kShare, QStringLiteral("Share pipeline(Login required)"),
                            QStringLiteral("share_button"), loggedIn, buttons);
    auto *remove =
        rowButton(icons::kDelete, QStringLiteral("Delete pipeline"), QStringLiteral("delete_button"), true, buttons);
    for (QToolButton *b : {run, rename, share, remove})
        buttonRow->addWidget(b);
    // The card is captured by value, so the task has its own hold on the pipeline, session and
    // store while it runs.
    connect(run, &QToolButton::clicked, this, [self, card] {
        if (self)
            runDetached(runPipelineFromCard(card, self));
    });
    connect(rename, &QToolButton::clicked, this, [self, card] {
        if (self)
            runDetached(renamePipelineAction(card, self));
    });
    connect(share, &QToolButton::clicked, this, [self, card] {
        if (self)
            runDetached(showShareSheet(card, self));
    });
    // Copied out of the members, because the delete ends in a refresh that can replace this view
    // while the task is still running.
    const std::function<void()> onRefresh = m_fields.onRefresh;
    const std::shared_ptr<PipelineStore> store = storeOf(card);
    const QString id = pipeline->id;
    connect(remove, &QToolButton::clicked, this, [self, store, id, onRefresh] {
        if (self)
            runDetached(deletePipelineAction(self, store, id, onRefresh));
    });

    PipelineTile::Fields tile = PipelineTile::Fields::of(*pipeline, 4, valid, buttons);
    // The highlight is fixed when the tile is built, which is why select() rebuilds the rows.
    tile.selected = index == m_selectedIndex;
    tile.padding = QMargins(30, 15, 30, 15);
    auto *w = new PipelineTile(std::move(tile));
    w->setMaximumWidth(kListWidth);
    // The captured index stays right as long as the list keeps its order; select() checks its
    // range anyway.
    connect(w, &PipelineTile::clicked, this, [self, index] {
        if (self)
            self->select(index);
    });
    return w;
}

// Does nothing without an onCreate callback.
void PipelineMasterDetail::add()
{
    if (!m_fields.onCreate)
        return;
    const std::function<QCoro::Task<void>()> onCreate = m_fields.onCreate;
    const std::function<void()> onRefresh = m_fields.onRefresh;
    // The lambda object is gone after this statement, while the coroutine may still be suspended.
    // The callbacks are therefore passed as parameters, which live in the coroutine's frame, and
    // not captured.
    runDetached([](std::function<QCoro::Task<void>()> create, std::function<void()> refresh) -> QCoro::Task<void> {
        auto flow = create();
        co_await flow;
        // Runs whenever the flow completes normally, so also after a cancelled dialog.
        if (refresh)
            refresh();
    }(onCreate, onRefresh));
}

} // namespace qv
