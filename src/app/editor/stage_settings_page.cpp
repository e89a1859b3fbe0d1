/*
 * Edits one stage on a page with two tabs, and offers the chooser for its type. The input widgets
 * write into m_copy, which leaves the page through the onSave callback. Changes of tab and type
 * replace the whole scaffold with both tabs (rebuildFrame), while the switches refill just the
 * lower part of the first tab (rebuildBasics). A picked type travels from showStageTypeSelector to
 * pickType, which fills in a default configuration and moves to the second tab. Rebuilds can be
 * set off by the very widgets they remove, so they are queued or delete the old widgets later.
 */
#include "app/editor/stage_settings_page.h"

#include "app/editor/editor_widgets.h"
#include "core/model/validation.h"
#include "editors/stage_editor.h"
#include "platform/channel/detached_task.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/cell_pattern_view.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/save_refused.h"
#include "ui/common/tab_controller.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace qv {

namespace {

// The chooser offers these types in this order; a type missing here cannot be picked there.
constexpr StageType kChooserOrder[] = {StageType::filter, StageType::sort, StageType::addColumn,
                                       StageType::updateColumn, StageType::group};

// A title and subtitle with a switch at the end.
QWidget *switchTile(const QString &key, const QString &title, const QString &subtitle, bool on,
                    std::function<void(bool)> onToggle, QWidget *parent)
{
    auto *tile = (new SwitchRow(title, subtitle, parent, "titleMedium"))->withKey(key)->checked(on);
    tile->setContentsMargins(0, 4, 0, 4);
    // Connected after the initial state is set, so building the tile does not call onToggle.
    QObject::connect(tile, &SwitchRow::toggled, tile, [onToggle](bool v) { onToggle(v); });
    return tile;
}

} // namespace

QString stageTypeLabel(const std::optional<StageType> &type)
{
    return type ? stageTypeInfo(*type).title : QStringLiteral("Unknown");
}

StageSettingsPage::StageSettingsPage(Fields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_tabs(new TabController(2, this))
{
    setObjectName(QStringLiteral("stage_settings_page"));
    // Without a stage to edit, m_copy stays as it was default constructed and the page describes a
    // new stage.
    if (m_fields.stage) {
        m_copy = qv::workingCopy(*m_fields.stage);
        // The context is the editor's to compute; the raw configuration is written anew on save.
        m_copy.schemaContext = SchemaContext();
    }
    // Set before the signal is connected, so the initial tab is not reported as a change;
    // rebuildFrame below picks it up.
    m_tabs->setIndex(m_fields.initialTab);
    // The inner frame draws the dialog card in the wide layout, so the page is placed as it is.
    setProperty("qvOwnDialogFrame", m_fields.stageContext.wideLayout);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Queued: the tab bar that reports the change is rebuilt by it.
    connect(m_tabs, &TabController::indexChanged, this, &StageSettingsPage::onTabChanged, Qt::QueuedConnection);
    // Needs the tab index and the layout set up above, since it builds for the one and adds the
    // scaffold to the other.
    rebuildFrame();
}

// Keeps the wide dialog from shrinking when a shorter tab is shown: with a tallest height of 620
// and a hint of 480, the answer is 620.
QSize StageSettingsPage::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setHeight(std::max(hint.height(), m_tallest));
    return hint;
}

int StageSettingsPage::heightForWidth(int width) const
{
    const int h = QWidget::heightForWidth(width);
    // A negative result is Qt's way of saying that the height does not depend on the width. It is
    // passed on as it is, because taking the maximum would turn -1 into a real height.
    return h < 0 ? h : std::max(h, m_tallest);
}

void StageSettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The remembered height grows and does not come down again, even if the page is made smaller
    // later. The narrow layout does not record it.
    if (m_fields.stageContext.wideLayout)
        m_tallest = std::max(m_tallest, height());
}

bool StageSettingsPage::canSave() const
{
    if (!validateStage(m_copy, m_fields.stageContext))
        return false;
    if (m_copy.saveAs) {
        const QString &name = *m_copy.saveAs;
        // A table name is refused if it is the main table's, if another stage saves under it, or
        // if the stage's context already has such a table. The first two comparisons are exact, so
        // case and spaces count.
        if (name == mainTableName() || m_fields.takenTableNames.contains(name) || m_fields.stageContext.findTable(name))
            return false;
    }
    return true;
}

void StageSettingsPage::onTabChanged()
{
    // Focus is parked before the widgets that may hold it are replaced.
    Navigator::parkFocus(this);
    if (!m_copy.config && m_tabs->index() == 1) {
        // "Stage settings" cannot show before a type is chosen.
        m_tabs->setIndex(0);
        return;
    }
    // The connection is queued and the index is read on delivery, so a notice may be out of date.
    // Going from tab 0 to 1 and back before delivery gives calls that find tab 0 already built and
    // do nothing.
    if (m_builtTab != m_tabs->index())
        rebuildFrame();
}

void StageSettingsPage::pickType(StageType type)
{
    defaultStageConfig(m_copy, type);
    // On tab 1 the frame has to be rebuilt directly: the built tab is already 1, so onTabChanged
    // would skip it and the old type's editor would stay. From tab 0 the change of index leads to
    // the rebuild.
    if (m_tabs->index() == 1)
        rebuildFrame();
    else
        m_tabs->setIndex(1);
}

void StageSettingsPage::rebuildFrame()
{
    // Removing the parent takes the old scaffold out of the layout at once, while its deletion
    // waits for the event loop, because the call may come from a widget inside it.
    if (m_scaffold) {
        m_scaffold->hide();
        m_scaffold->setParent(nullptr);
        m_scaffold->deleteLater();
    }
    m_builtTab = m_tabs->index();
    const bool wide = m_fields.stageContext.wideLayout;
    QPointer<StageSettingsPage> self(this);

    auto *stack = new QStackedWidget;
    // The pages are added in the same order as the titles in the tabs field below.
    stack->addWidget(buildBasicsTab());
    stack->addWidget(buildSettingsTab());

    TabbedPageScaffold::Fields f;
    f.asDialog = wide;
    f.wrapInDialog = true;
    f.dialogWidth = 600;
    f.dialogMaxHeight = 800;
    f.tabBarElevation = 0;
    f.scrollable = false;
    f.showActions = true;
    f.saveText = QStringLiteral("Save");
    f.closeAfterSave = true;
    f.tabs = {QStringLiteral("Basic settings"), QStringLiteral("Stage settings")};
    f.tabController = m_tabs;
    f.body = stack;
    // A replaced scaffold lives on without a parent until its deferred deletion, so its callbacks
    // test the guarded pointer instead of relying on the page.
    f.canSave = [self] { return self && self->canSave(); };
    f.onSave = [self](QWidget *context) -> QCoro::Task<void> {
        if (self)
            co_await self->save(context);
    };
    // The add menu is given to the scaffold just for the settings tab of a stage with a type. As
    // the frame is rebuilt on a change of tab, this is decided anew each time.
    if (m_tabs->index() == 1 && m_copy.config) {
        // Some entries belong to one setting of the configuration (aggregations to the
        // aggregation mode), so the menu is asked again whenever the frame re-syncs.
        const std::function<void()> rebuildPage = [self] {
            if (self && self->m_editor)
                self->m_editor->rebuild();
            if (self && self->m_scaffold)
                self->m_scaffold->rebuild();
        };
        f.currentAddActions = [self, rebuildPage]() -> QList<AddAction> {
            if (!self || !self->m_copy.config)
                return {};
            return stageEditorAddActions(*self->m_copy.config, self->m_fields.stageContext, rebuildPage);
        };
    }
    m_scaffold = new TabbedPageScaffold(f, this);
    // While no type is chosen, the second title takes the outline colour, matching onTabChanged,
    // which sends the user back from that tab. The colours are computed again on a change of
    // scheme.
    if (!m_copy.config) {
        const auto colorTabs = [tabs = m_scaffold->tabBar()] { colorTabTitles(tabs, {QColor(), currentScheme().outline}); };
        colorTabs();
        onSchemeChange(m_scaffold->tabBar(), colorTabs);
    }
    layout()->addWidget(m_scaffold);
}

QWidget *StageSettingsPage::buildBasicsTab()
{
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(14);
    auto *name = new OutlinedField(QStringLiteral("Stage name"), tab);
    name->setObjectName(QStringLiteral("stage_name_input"));
    name->lineEdit()->setAccessibleName(QStringLiteral("Stage name"));
    name->lineEdit()->setMaxLength(50);
    // The text is filled in before the signal is connected, so showing the stored name does not
    // write it back to m_copy.
    name->setText(m_copy.name);
    connect(name->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &t) { m_copy.name = t; });
    column->addWidget(name);
    auto *description = new OutlinedField(QStringLiteral("Stage description"), tab);
    description->setObjectName(QStringLiteral("stage_desc_input"));
    description->lineEdit()->setAccessibleName(QStringLiteral("Stage description"));
    description->lineEdit()->setMaxLength(200);
    description->setText(m_copy.description);
    connect(description->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString &t) { m_copy.description = t; });
    column->addWidget(description);
    // The part that depends on the type has a host of its own, so it can be refilled without
    // replacing the name and description fields and losing the cursor in them.
    auto *details = new QWidget(tab);
    details->setLayout(new QVBoxLayout);
    details->layout()->setContentsMargins(0, 0, 0, 0);
    details->layout()->setSpacing(14);
    // Must be set before rebuildBasics is called, which returns at once without a host.
    m_basicsDetails = details;
    column->addWidget(details);
    column->addStretch(1);
    rebuildBasics();
    return tab;
}

void StageSettingsPage::rebuildBasics()
{
    if (!m_basicsDetails)
        return;
    QWidget *host = m_basicsDetails;
    auto *column = static_cast<QVBoxLayout *>(host->layout());
    // A layout hands over the item on takeAt, and deleting the item does not delete its widget, so
    // the two are disposed of separately.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<StageSettingsPage> self(this);
    const bool wide = m_fields.stageContext.wideLayout;
    // Shared by the button for the first choice and the one that changes the type. The selector
    // stays open across a wait, so the page is tested again when a type comes back.
    auto chooseType = [self, wide] {
        if (!self)
            return;
        runDetached(showStageTypeSelector(self, wide, [self](StageType type) {
            if (self)
                self->pickType(type);
        }));
    };
    // Until a type is chosen the tab offers just this button; the switches for saving the output
    // follow once there is a configuration.
    if (!m_copy.config) {
        auto *select = makeButton(QStringLiteral("Select stage type"), ButtonVariant::Filled, host);
        select->setObjectName(QStringLiteral("select_stage_type"));
        connect(select, &QPushButton::clicked, this, chooseType);
        column->addWidget(select, 0, Qt::AlignLeft);
        return;
    }
    auto *typeRow = new QWidget(host);
    auto *row = new QHBoxLayout(typeRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto *typeText = plainLabel(QStringLiteral("Type: ") + stageTypeLabel(m_copy.type), typeRow, "titleMedium");
    typeText->setObjectName(QStringLiteral("stage_type_label"));
    row->addWidget(typeText);
    row->addStretch(1);
    auto *change = makeButton(QStringLiteral("Change type"), ButtonVariant::Outlined, typeRow);
    change->setObjectName(QStringLiteral("change_stage_type"));
    connect(change, &QPushButton::clicked, this, chooseType);
    row->addWidget(change);
    column->addWidget(typeRow);

    // The refill deletes the switch that asked for it, so it is queued until that switch's signal
    // has returned. The page is tested again when the call is delivered.
    auto later = [self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (!self)
                    return;
                self->rebuildBasics();
                if (self->m_scaffold)
                    self->m_scaffold->rebuild();
            },
            Qt::QueuedConnection);
    };
    column->addWidget(switchTile(
        QStringLiteral("save_as"), QStringLiteral("Save as"),
        QStringLiteral("Save stage output to a new table, which you can use as output source."),
        m_copy.saveAs.has_value(),
        [this, later](bool on) {
            Navigator::parkFocus(this);
            // An empty name means switched on but not yet named, and no value means off. Switching
            // off drops the typed name, so switching on again starts from an empty field.
            if (on)
                m_copy.saveAs = QString();
            else
                m_copy.saveAs.reset();
            later();
        },
        host));
    // The table name and "Apply to Main" have a meaning just for a stage that saves its output, so
    // they are left out otherwise.
    if (!m_copy.saveAs)
        return;
    auto *table = new OutlinedField(QStringLiteral("Table name, must be unique"), host);
    table->setObjectName(QStringLiteral("save_as_name"));
    table->lineEdit()->setAccessibleName(QStringLiteral("Table name"));
    table->setText(*m_copy.saveAs);
    // The name decides whether the stage can be saved, so the scaffold is synced on each edit.
    // rebuildBasics is not used here, as it would replace the field being typed in.
    connect(table->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        m_copy.saveAs = t;
        if (m_scaffold)
            m_scaffold->rebuild();
    });
    column->addWidget(table);
    // An unset value is shown as on, and m_copy gets an explicit value once the user toggles the
    // switch.
    column->addWidget(switchTile(
        QStringLiteral("apply_to_main"), QStringLiteral("Apply to Main"),
        QStringLiteral("Whether applying stage result to Main table."), m_copy.applyMain.value_or(true),
        [this, later](bool on) {
            Navigator::parkFocus(this);
            m_copy.applyMain = on;
            later();
        },
        host));
}

QWidget *StageSettingsPage::buildSettingsTab()
{
    if (!m_copy.config) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        auto *hint = plainLabel(QStringLiteral("Select a stage type in basic settings first."), box, "caption");
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        // Gives the placeholder at least 70 percent of the window's height, so 700 for a window
        // 1000 high. While a page without a parent is being constructed, window() is the page
        // itself.
        if (QWidget *w = window())
            box->setMinimumHeight(int(w->height() * 0.7));
        return box;
    }
    QPointer<StageSettingsPage> self(this);
    // The callback syncs the scaffold and leaves the editor alone, unlike rebuildPage in
    // rebuildFrame, which rebuilds the editor first and then the scaffold.
    m_editor = buildStageEditor(*m_copy.config, m_fields.stageContext, [self] {
        if (self && self->m_scaffold)
            self->m_scaffold->rebuild();
    });
    auto *padded = new QWidget;
    auto *column = new QVBoxLayout(padded);
    column->setContentsMargins(10, 15, 10, 15);
    column->addWidget(m_editor);
    // Asks for its editor's whole height, so the dialog is as high as the editor up to the window.
    return new FitScrollArea(padded);
}

QCoro::Task<void> StageSettingsPage::save(QWidget *context)
{
    // A stage left unnamed takes its type's title. This happens before onSave so that the stage
    // handed over already carries the name.
    if (m_copy.name.isEmpty())
        m_copy.name = stageTypeLabel(m_copy.type);
    // An exception from the callback, such as SaveRefused, is not caught here and reaches the
    // scaffold's save handler.
    if (m_fields.onSave)
        co_await m_fields.onSave(context, m_copy);
}

StageTypeTile::StageTypeTile(const QString &before, const QString &after, const QString &label,
                             std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("stage_type_tile"));
    // paintEvent does not draw this text; the child label below shows it.
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [onTap] {
        if (onTap)
            onTap();
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 15, 0);
    row->setSpacing(0);
    auto *name = new QLabel(label, this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(appFont(15, QFont::Bold));
    name->setFixedWidth(180);
    // The children let mouse events through, so that a press on the label, the arrow or a pattern
    // reaches the button.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name);
    row->addStretch(1);
    auto *b = new CellPatternView(before, QSize(30, 26), this);
    b->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(b);
    row->addSpacing(15);
    auto *arrow = new QLabel(icons::glyph(icons::kArrowForward), this);
    arrow->setFont(iconFont(20));
    setSchemeStyleSheet(arrow, [](const ColorScheme &c) { return QStringLiteral("QLabel { color: %1; }").arg(c.outline.name()); });
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow);
    row->addSpacing(15);
    auto *a = new CellPatternView(after, QSize(30, 26), this);
    a->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(a);
}

QSize StageTypeTile::sizeHint() const
{
    // The height repeats the fixed height set in the constructor; change the two together.
    return QSize(360, 80);
}

void StageTypeTile::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the one pixel wide outline on whole pixels: at a width of 360
    // the path runs from 0.5 to 359.5 and the stroke covers 0 to 360.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    // Hover and keyboard focus share the fill; the border's colour below tells focus apart.
    p.fillPath(path, m_hover || hasFocus() ? c.surfaceContainerHigh : c.surface);
    p.setPen(QPen(hasFocus() ? c.primary : c.outlineVariant, 1));
    p.drawPath(path);
}

void StageTypeTile::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StageTypeTile::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StageTypeTile::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter pick the tile at once. The keypad flag is masked out because the keypad's
    // Enter carries it; with Shift, Ctrl or Alt held the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QCoro::Task<void> showStageTypeSelector(QWidget *context, bool asDialog, std::function<void(StageType)> onPicked)
{
    AppDialogOptions o;
    o.width = 400;
    o.showActions = false;
    o.fillHeight = false;
    o.fullHeightSheet = true;
    o.sheetHandle = true;
    const DialogBuilder builder = [](QWidget *dialog, const Rebuild &) -> QWidget * {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("stage_type_selector"));
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 10, 0, 30);
        column->setSpacing(8);
        // The tiles' handlers hold the dialog by a guarded pointer, so a tap after it has gone
        // does nothing.
        QPointer<QWidget> modal(dialog);
        for (StageType type : kChooserOrder) {
            const StageTypeInfo &info = stageTypeInfo(type);
            column->addWidget(new StageTypeTile(info.beforePattern, info.afterPattern, info.title, [modal, type] {
                if (modal)
                    popDialogRoute(modal, int(type));
            }));
        }
        return list;
    };
    const QVariant picked = co_await showAppDialog(builder, context, asDialog, o);
    // Closing the dialog without a choice gives an invalid variant, and the callback is not
    // called. The test is for the presence of a result and not its value, so a type whose number
    // is 0 still counts as picked.
    if (picked.isValid() && onPicked)
        onPicked(StageType(picked.toInt()));
}

QCoro::Task<void> saveNewStage(QWidget *context, EditorLink link, Stage stage, std::function<void()> rebuildEditor)
{
    Navigator::parkFocus(context);
    const std::shared_ptr<AppSession> session = link.session;
    // The event is logged inside the change, so it is tied to the link running the change and not
    // to the request. A stage without a type is appended without an event.
    const std::function<void(Pipeline &)> change = [stage, session](Pipeline &p) {
        if (session && session->analytics && stage.type)
            session->analytics->logAnalyticsEvent(QStringLiteral("StageAdded"),
                                                  QJsonObject{{QStringLiteral("type"), stageTypeText(*stage.type)}});
        // Goes to the end of the pipeline, whereas a card's "Add stage below" inserts after its
        // own stage.
        p.stages.append(stage);
    };
    // A refusal leaves by exception, so the editor is not rebuilt in that case.
    if (!co_await link.confirmedChange(context, change))
        throw SaveRefused();
    if (rebuildEditor)
        rebuildEditor();
}

} // namespace qv
