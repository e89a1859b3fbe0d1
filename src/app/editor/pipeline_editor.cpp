/*
 * Builds the three-tab editor around one shared pipeline and replaces the whole scaffold whenever
 * something changes. The data lives in m_link.pipeline; rebuild() derives the contexts and
 * validity flags from it and creates fresh tab widgets, so state that must survive, such as the
 * open tab, the input segment and the test input, is held by PipelineEditor. Tabs report back
 * through two callbacks: onPipelineChanged() rebuilds and also tells the parent, while the plain
 * rebuild callback stays inside the editor. Dialogs and file loading run as detached coroutines,
 * so their callbacks hold a QPointer to the editor and check it before use.
 */
#include "app/editor/pipeline_editor.h"

#include "app/editor/editor_widgets.h"
#include "app/editor/input_panel.h"
#include "app/editor/load_columns.h"
#include "app/editor/output_list.h"
#include "app/editor/stage_list.h"
#include "app/editor/stage_settings_page.h"
#include "core/model/validation.h"
#include "platform/channel/detached_task.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "tables/ui/input_source_chooser.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/tab_controller.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// ARGB with a full alpha byte, so the surface is opaque.
constexpr QRgb kBannerColor = 0xFFFFEB3B;

// What the "Input" tab and its column dialog see: the pipeline's input columns and variables, not
// the main table after the stages (a group stage may have replaced every input column by then).
SchemaContext inputContext(const Pipeline &pipeline, const SchemaContext &editorContext)
{
    // Starts from an empty context: whatever is not copied below keeps its default, so a new
    // SchemaContext field reaches the Input tab only when it is added here.
    SchemaContext context;
    context.columns = pipeline.input.columns;
    context.variables = pipeline.input.variables;
    context.session = editorContext.session;
    context.wideLayout = editorContext.wideLayout;
    return context;
}

// The test-input banner's yellow surface.
class Banner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kBannerColor));
        // The inset keeps room inside the widget for the drop shadow set in buildBanner(), most of
        // it below: a 100 by 40 banner paints a 96 by 35 surface. The layout margins there are
        // larger than this inset, which keeps the text on the yellow.
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -4), 6, 6);
    }
};

} // namespace

// The controller is a child of the editor, not of a scaffold, so the selected tab outlives every
// rebuild. Its three tabs must match the titles, the stack pages and the cases in addActions().
PipelineEditor::PipelineEditor(Fields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_tabs(new TabController(3, this))
{
    setObjectName(QStringLiteral("pipeline_editor"));
    m_link.pipeline = m_fields.pipeline;
    m_link.session = m_fields.session;
    m_link.origin = m_fields.store;
    m_link.asDialog = m_fields.asDialog;
    m_link.owner = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Queued: the tab bar that reports the change is rebuilt by it.
    connect(m_tabs, &TabController::indexChanged, this, &PipelineEditor::onTabChanged, Qt::QueuedConnection);
    // Comes last because rebuild() dereferences the pipeline in m_link and adds the scaffold to
    // the layout created above.
    rebuild();
}

void PipelineEditor::onTabChanged()
{
    // Delivery is queued, so the index is compared as it stands now: after a quick switch from 0
    // to 1 and back to 0, both deliveries find 0 and the test input is kept.
    if (m_tabs->index() == m_currentTab)
        return;
    m_testInput.reset();
    // Must be set before rebuild(), since addActions() picks the menu from m_currentTab.
    m_currentTab = m_tabs->index();
    m_inputSegment = QStringLiteral("columns");
    rebuild();
}

void PipelineEditor::onPipelineChanged()
{
    // The editor's own contexts and flags are renewed before the parent is told.
    rebuild();
    if (m_fields.onChanged)
        m_fields.onChanged([] {});
}

void PipelineEditor::setPipeline(std::shared_ptr<Pipeline> pipeline)
{
    // Both copies of the pointer move together. The new pipeline must not be null, as rebuild()
    // dereferences it. Work already started with a copy of m_link keeps the earlier pipeline.
    m_link.pipeline = std::move(pipeline);
    m_fields.pipeline = m_link.pipeline;
    // Test data chosen for one pipeline never runs another.
    m_testInput.reset();
    rebuild();
}

void PipelineEditor::setTestInput(std::shared_ptr<TestInput> input)
{
    // Null clears the test data; the rebuild then hands the new value to the stage list and
    // decides whether the banner shows.
    m_testInput = std::move(input);
    rebuild();
}

QList<AddAction> PipelineEditor::addActions()
{
    QPointer<PipelineEditor> self(this);
    auto rebuildEditor = [self] {
        if (self)
            self->rebuild();
    };
    switch (m_currentTab) {
    case 0:
        return {{QStringLiteral("Add column"),
                 [self, rebuildEditor](QWidget *) {
                     if (!self)
                         return;
                     Navigator::parkFocus(self);
                     // The context is worked out when the action runs, so columns and variables
                     // changed since the menu was built are included.
                     addInputColumn(self, self->m_link, inputContext(*self->m_link.pipeline, self->m_editorContext),
                                    rebuildEditor);
                 }},
                {QStringLiteral("Add variable"),
                 [self, rebuildEditor](QWidget *) {
                     if (!self)
                         return;
                     Navigator::parkFocus(self);
                     addVariable(self, self->m_link, inputContext(*self->m_link.pipeline, self->m_editorContext),
                                 rebuildEditor);
                 }},
                {QStringLiteral("Load columns from file"), [self](QWidget *) {
                     if (self)
                         self->loadColumns();
                 }}};
    case 1:
        return {{QStringLiteral("Add stage"), [self](QWidget *) {
                     if (self)
                         self->addStage();
                 }}};
    // Index 2, the only other tab the controller has.
    default:
        return {{QStringLiteral("Add output"), [self, rebuildEditor](QWidget *) {
                     if (!self)
                         return;
                     Navigator::parkFocus(self);
                     addOutput(self, self->m_link, self->m_editorContext, rebuildEditor);
                 }}};
    }
}

void PipelineEditor::addStage()
{
    Navigator::parkFocus(this);
    const std::shared_ptr<AppSession> &session = m_link.session;
    if (session && session->analytics)
        session->analytics->logAnalyticsEvent(QStringLiteral("AddingStage"));
    QPointer<PipelineEditor> self(this);
    // A copy, so the save goes to the pipeline the page was opened for even if setPipeline() swaps
    // m_link meanwhile.
    const EditorLink link = m_link;
    StageSettingsPage::Fields f;
    f.stageContext = m_editorContext;
    f.initialTab = 0;
    f.takenTableNames = savedTableNames(*m_link.pipeline);
    f.onSave = [link, self](QWidget *ctx, Stage stage) -> QCoro::Task<void> {
        // A change of the stage list: the parent revalidates the pipeline too.
        const std::function<void()> changed = [self] {
            if (self)
                self->onPipelineChanged();
        };
        co_await saveNewStage(ctx, link, std::move(stage), changed);
    };
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    runDetached([](QWidget *ctx, bool wide, QWidget *page) -> QCoro::Task<void> {
        co_await openScreen(ctx, wide, page);
    }(this, m_link.asDialog, new StageSettingsPage(f)));
}

void PipelineEditor::loadColumns()
{
    Navigator::parkFocus(this);
    QPointer<PipelineEditor> self(this);
    const bool wide = m_link.asDialog;
    // Without a session the services keep their defaults.
    InputSourceServices services;
    if (m_link.session) {
        services.fileChooser = m_link.session->filePicker;
        services.analytics = m_link.session->analytics;
    }
    runDetached(chooseInputSource(
        this, wide, services, false,
        [self, wide](QWidget *ctx, QString, std::shared_ptr<InputSource> source) -> QCoro::Task<void> {
            // A named local lives in this coroutine's frame until the load has finished, so it is
            // still there when the columns arrive.
            const std::function<QCoro::Task<void>(QWidget *, QList<ColumnDefinition>)> onColumns =
                [self](QWidget *c, QList<ColumnDefinition> columns) -> QCoro::Task<void> {
                // If the editor is gone by now, the loaded columns are dropped.
                if (self)
                    co_await self->replaceColumns(c, std::move(columns));
            };
            co_await loadColumnsFromFile(ctx, wide, source, onColumns);
        }));
}

QCoro::Task<void> PipelineEditor::replaceColumns(QWidget *context, QList<ColumnDefinition> columns)
{
    // The input columns give way to the file's; variables and keep-unmapped stay. No overlay.
    QPointer<PipelineEditor> self(this);
    // The columns are copied out of the lambda, not moved, so running the change again gives the
    // same result.
    const std::function<void(Pipeline &)> change = [columns = std::move(columns)](Pipeline &p) {
        p.input.columns = columns;
    };
    // Rebuilds only this editor; the parent is not notified of replaced columns.
    const std::function<void()> show = [self] {
        if (self)
            self->rebuild();
    };
    // The local copy stays in the coroutine frame, so the awaited call does not depend on m_link;
    // nothing after it touches the editor.
    const EditorLink link = m_link;
    co_await link.changeInPlace(context, change, show);
}

// Requires m_testInput to be set, which rebuild() checks first. The banner has no parent until the
// scaffold receives it as its header.
QWidget *PipelineEditor::buildBanner()
{
    auto *banner = new Banner;
    banner->setObjectName(QStringLiteral("test_input_banner"));
    auto *effect = new QGraphicsDropShadowEffect(banner);
    effect->setBlurRadius(8);
    effect->setOffset(0, 2);
    effect->setColor(QColor(0, 0, 0, 90));
    banner->setGraphicsEffect(effect);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 6, 8, 10);
    const QString name = m_testInput->name;
    // Splits at the last dot: "data.tar.gz" gives "data.tar" and ".gz". A name without a dot (-1)
    // or with only a leading one, such as ".env" (0), stays whole with an empty extension.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString ink = QStringLiteral("QLabel { color: #202020; font-size: 15px; }");
    auto *baseLabel = new ElidedLabel(base, banner);
    baseLabel->setObjectName(QStringLiteral("test_input_name"));
    baseLabel->setStyleSheet(ink);
    // Only the base name stretches and elides, so the extension stays readable in a narrow banner.
    row->addWidget(baseLabel, 1);
    auto *extLabel = new QLabel(extension, banner);
    extLabel->setObjectName(QStringLiteral("test_input_extension"));
    // Keeps markup characters in a file name from being rendered as rich text.
    extLabel->setTextFormat(Qt::PlainText);
    extLabel->setStyleSheet(ink);
    row->addWidget(extLabel);
    auto *close = makeIconButton(icons::kDelete, QStringLiteral("Forget the test data"), banner);
    close->setObjectName(QStringLiteral("clear_test_input"));
    close->setStyleSheet(QStringLiteral("QToolButton { color: #202020; }"));
    QPointer<PipelineEditor> self(this);
    connect(close, &QToolButton::clicked, this, [self] {
        if (!self)
            return;
        self->m_testInput.reset();
        // Queued because the rebuild takes away the scaffold that holds this button; the click
        // must finish first. The editor is checked again, as it may be gone by then.
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->rebuild();
            },
            Qt::QueuedConnection);
    });
    row->addWidget(close);
    return banner;
}

void PipelineEditor::rebuild()
{
    Pipeline &pipeline = *m_link.pipeline;
    // Runs before the checks below, which read each stage's schemaContext and the resulting
    // m_editorContext.
    m_editorContext = computeStageContexts(pipeline, m_link.session.get(), m_link.asDialog);
    // An empty list counts as valid, so a pipeline without stages or exports gets no red title.
    m_stagesValid = std::all_of(pipeline.stages.begin(), pipeline.stages.end(),
                                [](const Stage &s) { return validateStage(s, s.schemaContext); });
    m_outputsValid = std::all_of(pipeline.exports.begin(), pipeline.exports.end(),
                                 [this](const ExportSpec &e) { return validateExport(e, m_editorContext); });

    if (m_scaffold) {
        // The rebuild may have been started from a widget inside the old scaffold, so deletion
        // waits for the event loop; hiding and detaching take it off the screen and out of the
        // layout at once.
        m_scaffold->hide();
        m_scaffold->setParent(nullptr);
        m_scaffold->deleteLater();
    }
    QPointer<PipelineEditor> self(this);
    const EditorChanged changed = [self] {
        if (self)
            self->onPipelineChanged();
    };
    const auto rebuildEditor = [self] {
        if (self)
            self->rebuild();
    };

    // Pages are added in tab order: input, stages, output.
    auto *stack = new QStackedWidget;
    InputPanel::Fields input;
    input.link = m_link;
    input.onChanged = changed;
    input.editorContext = inputContext(pipeline, m_editorContext);
    // Passes the address of the editor's field, so the value is still there for the next panel
    // until onTabChanged() resets it to "columns".
    input.segment = &m_inputSegment;
    input.rebuildEditor = rebuildEditor;
    stack->addWidget(new InputPanel(input));

    StageListFields stages;
    stages.link = m_link;
    stages.onChanged = changed;
    stages.asDialog = m_link.asDialog;
    stages.testInput = m_testInput;
    stages.rebuildEditor = rebuildEditor;
    stages.onTestInput = [self](std::shared_ptr<TestInput> input) -> QCoro::Task<void> {
        if (self)
            self->setTestInput(std::move(input));
        co_return;
    };
    stack->addWidget(new StageList(stages));

    OutputList::Fields outputs;
    outputs.link = m_link;
    outputs.editorContext = m_editorContext;
    outputs.onChanged = changed;
    stack->addWidget(new OutputList(outputs));

    // Shown only on the Stages tab with test data set; otherwise the header is null.
    m_banner = (m_tabs->index() == 1 && m_testInput) ? buildBanner() : nullptr;

    TabbedPageScaffold::Fields f;
    f.asDialog = m_link.asDialog;
    f.wrapInDialog = false;
    f.showActions = false;
    f.tabs = {QStringLiteral("Input"), QStringLiteral("Stages"), QStringLiteral("Output")};
    f.body = stack;
    f.addActions = addActions();
    f.title = m_fields.title.value_or(QString());
    f.tabController = m_tabs;
    f.dialogWidth = 300;
    f.tabBarElevation = 0;
    f.scrollable = false;
    f.dialogMaxHeight = 800;
    f.saveText = QStringLiteral("Save");
    f.closeAfterSave = true;
    f.header = m_banner;
    f.resizeForKeyboard = false;
    m_scaffold = new TabbedPageScaffold(f, this);
    // The flags are captured by value and belong to this build, while the error color is read on
    // every call, so a rerun picks up the current scheme. An invalid QColor marks a title without
    // an error; Input never gets the error color.
    const auto colorTabs = [tabs = m_scaffold->tabBar(), stages = m_stagesValid, outputs = m_outputsValid] {
        const QColor bad = currentScheme().error;
        colorTabTitles(tabs, {QColor(), stages ? QColor() : bad, outputs ? QColor() : bad});
    };
    colorTabs();
    onSchemeChange(m_scaffold->tabBar(), colorTabs);
    layout()->addWidget(m_scaffold);
}

} // namespace qv
