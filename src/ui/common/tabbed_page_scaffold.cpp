/*
 * Builds a screen from its Fields, either as a page with an app bar and a floating add button or
 * as a dialog with a row of add buttons. The constructor reads the add entries, links the tabs to
 * a stacked body, builds one of the two forms and ends in rebuild(), which refreshes the add
 * entries and the Save button. A press on Save starts save(), a coroutine that awaits onSave and
 * may then close the route holding this widget. m_saving keeps Save disabled during that wait,
 * after which the widget may be gone.
 */
#include "ui/common/tabbed_page_scaffold.h"

#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/elided_label.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/kit/floating_add_button.h"
#include "ui/common/navigation/bottom_sheet.h"
#include "ui/common/navigation/default_action.h"
#include "ui/common/navigation/dialog_card.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/save_refused.h"
#include "ui/common/tab_controller.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"
#include "ui/common/theme/rounded_button_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kAppBarHeight = 64;
constexpr int kFabMargin = 16;
constexpr int kAddSheetHeight = 250;

// The strip that holds the tab bar: a flat surface with a divider, raised and tinted when given
// an elevation.
class TabStrip : public QWidget {
public:
    TabStrip(int elevation, QWidget *parent) : QWidget(parent), m_elevation(elevation) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = currentScheme();
        QPainter p(this);
        // The elevation works as a switch: above 0 the strip is filled, and a larger value changes
        // nothing more. The divider is drawn either way.
        if (m_elevation > 0)
            p.fillRect(rect(), c.surfaceContainerLow);
        p.fillRect(QRect(0, height() - 1, width(), 1), c.outlineVariant);
    }

private:
    int m_elevation;
};

// The page form's bar: the window surface with a hairline under it when it holds tabs.
class AppBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), currentScheme().surface);
    }
};

} // namespace

TabbedPageScaffold::TabbedPageScaffold(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    // Read before building, so the first add row or button already shows the current entries. When
    // rebuild() then gets the same labels, it leaves the buttons as they are.
    if (m_fields.currentAddActions)
        m_fields.addActions = m_fields.currentAddActions();
    if (!m_fields.tabs.isEmpty()) {
        // Without a controller in the fields, one is made here with this widget as its parent, so
        // it goes with the widget.
        m_tabs = m_fields.tabController ? m_fields.tabController : new TabController(int(m_fields.tabs.size()), this);
        // The stack starts at the controller's index, which need not be 0. A body of another type
        // is left alone and gets no tab changes from here.
        if (auto *stack = qobject_cast<QStackedWidget *>(m_fields.body)) {
            stack->setCurrentIndex(m_tabs->index());
            connect(m_tabs, &TabController::indexChanged, stack, &QStackedWidget::setCurrentIndex);
        }
    }
    if (m_fields.asDialog)
        buildDialog();
    else
        buildPage();
    rebuild();
}

QWidget *TabbedPageScaffold::buildTabBar(bool dialogForm)
{
    // The page form ignores tabBarElevation and keeps the strip flat.
    auto *strip = new TabStrip(dialogForm ? m_fields.tabBarElevation : 0, this);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabBar = new QTabBar(strip);
    m_tabBar->setExpanding(true);
    m_tabBar->setUsesScrollButtons(false);
    m_tabBar->setDrawBase(false);
    m_tabBar->setFocusPolicy(Qt::TabFocus);
    for (const QString &t : std::as_const(m_fields.tabs))
        m_tabBar->addTab(t);
    // Set before the connections are made: QTabBar selects the first tab added to it, and an
    // earlier link would push index 0 into a controller that starts at, say, 2.
    m_tabBar->setCurrentIndex(m_tabs->index());
    // The two-way link cannot loop, because both setters ignore the index they already hold. A
    // click on tab 1 sets the controller to 1, which sets the bar to 1 again, and there it stops.
    connect(m_tabBar, &QTabBar::currentChanged, m_tabs, &TabController::setIndex);
    connect(m_tabs, &TabController::indexChanged, m_tabBar, &QTabBar::setCurrentIndex);
    layout->addWidget(m_tabBar);
    // The strip is as high as the tab bar wants to be.
    strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return strip;
}

// Stacks the header, the add row and the body from top to bottom. The dialog form gets its add row
// even without entries, hidden, so that fillAddRow() can show entries that turn up later.
QWidget *TabbedPageScaffold::buildBodyColumn(bool dialogForm)
{
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (m_fields.header)
        layout->addWidget(m_fields.header);
    if (dialogForm) {
        m_addRow = new QWidget(column);
        auto *row = new QHBoxLayout(m_addRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        fillAddRow();
        layout->addWidget(m_addRow);
    }
    // The body takes the spare height; without one, a stretch takes it and keeps the header at the
    // top.
    if (m_fields.body)
        layout->addWidget(m_fields.body, 1);
    else
        layout->addStretch(1);
    return column;
}

void TabbedPageScaffold::buildPage()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const bool hasBar = m_fields.showActions || !m_fields.tabs.isEmpty() || !m_fields.title.isEmpty();
    // With no actions, tabs or title there is no bar at all, and so no back button either.
    if (hasBar) {
        auto *bar = new AppBar(this);
        bar->setObjectName(QStringLiteral("appBar"));
        auto *barLayout = new QVBoxLayout(bar);
        barLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->setSpacing(0);
        auto *toolbar = new QWidget(bar);
        toolbar->setFixedHeight(kAppBarHeight);
        auto *row = new QHBoxLayout(toolbar);
        row->setContentsMargins(8, 0, 16, 0);
        row->setSpacing(8);
        if (m_fields.showActions) {
            m_cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::Text, toolbar);
            m_cancel->setObjectName(QStringLiteral("cancelButton"));
            m_cancel->setFixedWidth(100);
            connect(m_cancel, &QPushButton::clicked, this, [this] { closeOwnRoute(); });
            row->addWidget(m_cancel);
        } else {
            // Like any pushed page, a page without its own actions can go back; the button
            // shows only when there is something to go back to.
            m_back = new QPushButton(icons::glyph(icons::kArrowBack), toolbar);
            setButtonVariant(m_back, ButtonVariant::Text);
            m_back->setObjectName(QStringLiteral("backButton"));
            m_back->setFont(iconFont(24));
            setSchemeStyleSheet(m_back, [](const ColorScheme &c) {
                return QStringLiteral("QPushButton { font-family: \"%1\"; font-size: 24px; color: %2; "
                                      "padding: 0px; min-width: 40px; max-width: 40px; }")
                    .arg(iconFont().family(), c.onSurface.name());
            });
            m_back->setToolTip(QStringLiteral("Back"));
            // Stays hidden until showEvent() looks up the route: a widget still in its constructor
            // cannot have been pushed yet.
            m_back->hide();
            connect(m_back, &QPushButton::clicked, this, [this] { closeOwnRoute(); });
            row->addWidget(m_back);
        }
        if (!m_fields.title.isEmpty()) {
            // A long title (a pipeline's name) is cut with an ellipsis before the Save button.
            auto *title = new ElidedLabel(m_fields.title, toolbar);
            title->setObjectName(QStringLiteral("appBarTitle"));
            title->setProperty("textStyle", QStringLiteral("title"));
            row->addSpacing(8);
            row->addWidget(title, 1);
        } else {
            row->addStretch(1);
        }
        if (m_fields.showActions) {
            m_save = makeButton(m_fields.saveText, ButtonVariant::Filled, toolbar);
            m_save->setObjectName(QStringLiteral("saveButton"));
            m_save->setStyleSheet(
                QStringLiteral("QPushButton { min-height: 32px; max-height: 32px; border-radius: 16px; "
                               "padding: 0px 16px; }"));
            // A click handler cannot await, so the coroutine is started on its own.
            connect(m_save, &QPushButton::clicked, this, [this] { runDetached(save()); });
            setDefaultAction(this, m_save);
            row->addWidget(m_save);
        }
        barLayout->addWidget(toolbar);
        if (!m_fields.tabs.isEmpty())
            barLayout->addWidget(buildTabBar(false));
        m_appBar = bar;
        layout->addWidget(bar);
    }
    auto *bodyColumn = buildBodyColumn(false);
    // The page form insets the shared column at the sides and above, but not below, so the body
    // reaches the page's bottom edge.
    bodyColumn->layout()->setContentsMargins(16, 12, 16, 0);
    layout->addWidget(bodyColumn, 1);

    // Tells refreshAddActions() to rebuild the floating button and not the dialog's row.
    m_pageForm = true;
    buildAddButton();
}

void TabbedPageScaffold::fillAddRow()
{
    auto *row = static_cast<QHBoxLayout *>(m_addRow->layout());
    // takeAt() hands over the layout item but not the widget in it, so the two are disposed of
    // separately. The stretch is an item without a widget.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Later: the press that changed the entries may still be running in one of them.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // A hidden row takes up neither height nor spacing in the column.
    m_addRow->setVisible(!m_fields.addActions.isEmpty());
    if (m_fields.addActions.isEmpty())
        return;
    row->addStretch(1);
    for (const AddAction &a : std::as_const(m_fields.addActions)) {
        auto *b = makeButton(a.label, ButtonVariant::Tonal, m_addRow);
        b->setObjectName(a.label);
        b->setStyleSheet(roundedButtonStyle(10));
        // The handler keeps its own copy, since `a` refers to a list entry that
        // refreshAddActions() may replace.
        const auto action = a.action;
        QPointer<TabbedPageScaffold> self(this);
        connect(b, &QPushButton::clicked, this, [self, action] {
            if (self && action)
                action(self);
        });
        row->addWidget(b);
    }
}

// Replaces the floating button with one that fits the entries: none gives no button, a single
// entry is run directly by the press, and several open the add sheet.
void TabbedPageScaffold::buildAddButton()
{
    // Deleted later, because the change of entries may come from an action that this button's
    // press is still running.
    if (m_fab) {
        m_fab->hide();
        m_fab->deleteLater();
        m_fab = nullptr;
    }
    const QList<AddAction> &actions = m_fields.addActions;
    if (actions.isEmpty())
        return;
    m_fab = new FloatingAddButton(this);
    QStringList labels;
    for (const AddAction &a : actions)
        labels << a.label;
    // Entries labelled "Input" and "Output" give the name "Input/Output" and the tooltip "Add";
    // "Input" alone gives "Input" for both.
    m_fab->setObjectName(labels.join(QLatin1Char('/')));
    m_fab->setToolTip(actions.size() == 1 ? actions.first().label : QStringLiteral("Add"));
    if (actions.size() == 1) {
        // The entry as it is at the press (a copy: running it may change the entries).
        connect(m_fab, &QAbstractButton::clicked, this, [this] {
            // first() needs a list that is not empty, so the count is checked again at the press.
            if (m_fields.addActions.size() != 1)
                return;
            const auto action = m_fields.addActions.first().action;
            if (action)
                action(this);
        });
    } else {
        connect(m_fab, &QAbstractButton::clicked, this, [this] { openAddSheet(); });
    }
    // After a refresh the page may already be on screen, and a child added to a visible widget
    // stays hidden until it is shown.
    m_fab->show();
    placeAddButton();
}

// Asks for the entries again and rebuilds the buttons only when the labels or their order changed.
// Without currentAddActions the entries given at the start stay in force.
void TabbedPageScaffold::refreshAddActions()
{
    if (!m_fields.currentAddActions)
        return;
    QList<AddAction> now = m_fields.currentAddActions();
    QStringList before, after;
    for (const AddAction &a : std::as_const(m_fields.addActions))
        before << a.label;
    for (const AddAction &a : std::as_const(now))
        after << a.label;
    // Stored even when the labels match: the floating button and the add sheet look the entries up
    // at the press, so they run the new actions without being rebuilt.
    m_fields.addActions = std::move(now);
    if (before == after)
        return;
    if (m_pageForm)
        buildAddButton();
    else if (m_addRow)
        fillAddRow();
}

void TabbedPageScaffold::buildDialog()
{
    auto *frame = new QWidget(this);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (!m_fields.tabs.isEmpty())
        layout->addWidget(buildTabBar(true));
    layout->addWidget(buildBodyColumn(true), 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With wrapInDialog off only the frame is placed: there is no card, and no Cancel or Save even
    // when showActions is set.
    if (!m_fields.wrapInDialog) {
        outer->addWidget(frame);
        return;
    }
    // The frame draws its own dialog card, so openScreen places it as it is.
    setProperty("qvOwnDialogFrame", true);
    auto *card = new DialogCard(this);
    card->setContent(frame, m_fields.scrollable);
    card->setContentWidth(m_fields.dialogWidth);
    card->setContentMaxHeight(m_fields.dialogMaxHeight);
    if (m_fields.showActions) {
        m_cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::Text, card);
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        connect(m_cancel, &QPushButton::clicked, this, [this] { closeOwnRoute(); });
        card->addAction(m_cancel);
        m_save = makeButton(m_fields.saveText, ButtonVariant::Text, card);
        m_save->setObjectName(QStringLiteral("saveButton"));
        connect(m_save, &QPushButton::clicked, this, [this] { runDetached(save()); });
        setDefaultAction(this, m_save);
        card->addAction(m_save);
    }
    outer->addWidget(card);
}

// Call this after a change that canSave or currentAddActions depends on; nothing here watches for
// such changes.
void TabbedPageScaffold::rebuild()
{
    refreshAddActions();
    // Without canSave, Save is enabled whenever no save is running. During a save canSave is not
    // asked at all.
    const bool enabled = !m_saving && (!m_fields.canSave || m_fields.canSave());
    if (m_save)
        m_save->setEnabled(enabled);
}

// Closes the route that holds this widget, where Navigator::pop() would take whichever is on top.
// Code awaiting the route gets an invalid QVariant, and outside a route nothing happens.
void TabbedPageScaffold::closeOwnRoute()
{
    if (Route *route = Navigator::routeOf(this))
        route->close();
}

// A successful save closes the route if closeAfterSave is set. SaveRefused keeps the screen open,
// and any other exception passes on to whoever runs the task after the button state is restored.
// Without onSave the press goes straight to the closing step.
QCoro::Task<void> TabbedPageScaffold::save()
{
    // Taken before the wait: the widget may be deleted while onSave runs, and then no member may
    // be touched.
    QPointer<TabbedPageScaffold> self(this);
    if (m_fields.onSave) {
        // One save at a time: a second press while the first runs would store twice.
        m_saving = true;
        rebuild();
        bool refused = false;
        try {
            co_await m_fields.onSave(this);
        } catch (const SaveRefused &) {
            // Only noted here, so that a refusal shares the check for a deleted widget and the
            // reset of m_saving with a successful save.
            refused = true;
        } catch (...) {
            // This path skips the reset below, so it does its own; otherwise Save would stay
            // disabled.
            if (self) {
                self->m_saving = false;
                self->rebuild();
            }
            throw;
        }
        if (!self)
            co_return;
        m_saving = false;
        rebuild();
        // Shown already; the page stays with its edits.
        if (refused)
            co_return;
    }
    if (m_fields.closeAfterSave)
        closeOwnRoute();
}

void TabbedPageScaffold::openAddSheet()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    auto *sheet = new BottomSheet(true);
    sheet->setObjectName(QStringLiteral("addSheet"));
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    RouteSpec spec;
    spec.kind = RouteKind::Sheet;
    // A width of 0 spans the window. sheetFillHeight keeps its default of true, so the sheet asks
    // for all the height it may take, with kAddSheetHeight as the maximum.
    spec.sheetMaxWidth = 0;
    spec.sheetFullHeight = true;
    spec.sheetMaxHeight = kAddSheetHeight;
    // Pushed before it has any entries, because their click handlers need the route in order to
    // close it.
    Route *route = nav->push(sheet, spec);
    // Both pointers are weak, as the route or the page may be gone by the time they are used; the
    // page is checked after the sheet has closed.
    QPointer<Route> sheetRoute(route);
    QPointer<TabbedPageScaffold> self(this);
    for (const AddAction &a : std::as_const(m_fields.addActions)) {
        auto *b = makeButton(a.label, ButtonVariant::SheetItem, list);
        b->setObjectName(a.label);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const auto action = a.action;
        connect(b, &QPushButton::clicked, list, [sheetRoute, self, action] {
            // The sheet goes first; the entry's action then runs on the page.
            if (sheetRoute)
                sheetRoute->close();
            if (self && action)
                action(self);
        });
        column->addWidget(b);
    }
    // Keeps the entries together at the top when the list is taller than they need.
    column->addStretch(1);
    // The body keeps its own top margin; the other three sides become 16.
    sheet->body()->setContentsMargins(16, sheet->body()->contentsMargins().top(), 16, 16);
    sheet->body()->addWidget(new FitScrollArea(list, sheet), 1);
    // The route's first search for focus ran on opening, before these buttons existed, so it is
    // repeated.
    route->focusFirst();
}

void TabbedPageScaffold::placeAddButton()
{
    if (!m_fab)
        return;
    // The button is in no layout, so its place is worked out by hand: a page 800 wide and a button
    // 56 wide give x = 800 - 56 - 16 = 728. Raising it keeps the body from covering it.
    m_fab->move(width() - m_fab->width() - kFabMargin, height() - m_fab->height() - kFabMargin);
    m_fab->raise();
}

void TabbedPageScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// The back button is decided anew at each show, when the page's place on the stack can be looked
// up.
void TabbedPageScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_back) {
        // Something to go back to: the frame is a page above the root page.
        Route *route = Navigator::routeOf(this);
        Navigator *nav = Navigator::of(this);
        // indexOf() gives 0 for the root and -1 for a route that is not on the stack, so "> 0"
        // rules out both. A frame inside a dialog or sheet fails the test of the kind.
        m_back->setVisible(route && nav && route->kind() == RouteKind::Page && nav->routes().indexOf(route) > 0);
    }
}

} // namespace qv
