/*
 * Shows the list of pipelines in one of two layouts, a master-detail view or a narrow column of
 * tiles, and starts the flows for creating, sampling, settings and the tutorial. refreshHome is
 * the way in for every reload: it rebuilds the body under the loading cover, then runs load, which
 * stores the pipelines with the store they came from and rebuilds the body again. A resize that
 * crosses between the layouts rebuilds from the same stored list without loading. The flags for
 * loading, failure and layout must be set before buildBody runs, because it reads them all. Work
 * that suspends holds a QPointer to the page and checks it before touching members again, since
 * the page can be destroyed meanwhile.
 */
#include "app/home_page.h"

#include "app/editor/pipeline_editor.h"
#include "app/home_samples.h"
#include "app/lazy_column.h"
#include "app/pipeline_card_actions.h"
#include "app/pipeline_details_dialog.h"
#include "app/pipeline_master_detail.h"
#include "app/pipeline_tile.h"
#include "core/model/json.h"
#include "core/model/new_id.h"
#include "core/model/shared_pipeline.h"
#include "platform/channel/detached_task.h"
#include "platform/clients/package_info_client.h"
#include "services/account_service.h"
#include "services/analytics_logger.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/pipeline_store.h"
#include "services/ui/sample_gallery_page.h"
#include "services/ui/settings_page.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/floating_add_button.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/loading_overlay.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"
#include "ui/common/wide_layout.h"

#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kAppBarHeight = 56;
constexpr int kFabMargin = 16;

// The app bar: "Quorvellan" centred in bold, the settings button at the right.
class HomeAppBar : public QWidget {
public:
    explicit HomeAppBar(QWidget *parent) : QWidget(parent) { setFixedHeight(kAppBarHeight); }
    void setElevated(bool elevated)
    {
        m_elevated = elevated;
        update();
    }

protected:
    // The colours are read from the current scheme at every paint, so a change of scheme needs no
    // more than a repaint.
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = currentScheme();
        QPainter p(this);
        p.fillRect(rect(), m_elevated ? c.surfaceContainer : c.surface);
        if (m_elevated)
            p.fillRect(QRect(0, height() - 1, width(), 1), c.outlineVariant);
    }

private:
    bool m_elevated = false;
};

// Does nothing without a session or its analytics, so callers need no check of their own.
void log(const std::shared_ptr<AppSession> &session, const QString &event)
{
    if (session && session->analytics)
        session->analytics->logAnalyticsEvent(event);
}

// A task with nothing in it, for callbacks that must return a task even when there is nothing left
// to do.
QCoro::Task<void> noAction()
{
    co_return;
}

// Opens a screen nobody waits for.
QCoro::Task<void> openDetached(QWidget *context, bool asDialog, QWidget *screen)
{
    auto shown = openScreen(context, asDialog, screen);
    co_await shown;
}

} // namespace

HomePage::HomePage(Args args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("home_page"));
    m_screens = new QStackedLayout(this);
    m_screens->setContentsMargins(0, 0, 0, 0);

    auto *normal = new QWidget(this);
    auto *column = new QVBoxLayout(normal);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new HomeAppBar(normal);
    m_appBar = bar;
    auto *barRow = new QHBoxLayout(bar);
    // The left margin matches what stands at the right, the margin of 10 and the settings button
    // of 40, so that the title's centre stays near the bar's centre instead of shifting left by
    // half the button.
    barRow->setContentsMargins(10 + 40, 0, 10, 0);
    auto *title = new QLabel(QStringLiteral("Quorvellan"), bar);
    title->setObjectName(QStringLiteral("home_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 22px; font-weight: 700; }"));
    barRow->addWidget(title, 1);
    auto *settings = new QToolButton(bar);
    settings->setObjectName(QStringLiteral("settings_button"));
    settings->setText(icons::glyph(icons::kSettings));
    settings->setFont(iconFont(28));
    settings->setToolTip(QStringLiteral("Settings"));
    settings->setAccessibleName(QStringLiteral("Settings"));
    settings->setAutoRaise(true);
    settings->setCursor(Qt::PointingHandCursor);
    settings->setFixedSize(40, 40);
    connect(settings, &QToolButton::clicked, this, [this] { runDetached(openSettings()); });
    barRow->addWidget(settings);
    column->addWidget(bar);

    // Holds two things in turn: the failed screen, made once below, and the browser, which
    // buildBody replaces. showFailedScreen decides which of them is visible.
    m_bodyHost = new QWidget(normal);
    auto *bodyLayout = new QVBoxLayout(m_bodyHost);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bodyHost, 1);
    // The cover lies over the whole page, app bar and floating button included.
    m_overlay = new LoadingOverlay(normal, false, this);
    m_overlay->setObjectName(QStringLiteral("home_loading"));
    m_screens->addWidget(m_overlay);

    // The failed list's screen, under the app bar (Settings stays at hand): the way on is to try
    // again, or to leave the backend's store.
    auto *failed = new QWidget(m_bodyHost);
    failed->setObjectName(QStringLiteral("home_failed"));
    failed->hide();
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(20, 20, 20, 20);
    failedColumn->addStretch(1);
    auto *failure = new QLabel(QStringLiteral("There was an error :("), failed);
    failure->setObjectName(QStringLiteral("home_error"));
    failure->setAlignment(Qt::AlignCenter);
    failure->setWordWrap(true);
    failure->setStyleSheet(QStringLiteral("QLabel { font-size: 24px; }"));
    failedColumn->addWidget(failure);
    failedColumn->addSpacing(16);
    auto *failedRow = new QHBoxLayout;
    failedRow->addStretch(1);
    auto *retry = makeButton(QStringLiteral("Try again"), ButtonVariant::Filled, failed);
    retry->setObjectName(QStringLiteral("home_retry"));
    connect(retry, &QPushButton::clicked, this, [this] { refreshHome(); });
    failedRow->addWidget(retry);
    auto *leave = makeButton(QStringLiteral("Log out"), ButtonVariant::Text, failed);
    leave->setObjectName(QStringLiteral("home_log_out"));
    // The session's store change reloads the list, now the local one.
    connect(leave, &QPushButton::clicked, this, [this] { runDetached(setSessionToken(m_args.session, QString())); });
    failedRow->addWidget(leave);
    // Kept so that load can offer it just when the session is logged in; a local list has nothing
    // to log out of.
    m_logOutOnFailure = leave;
    failedRow->addStretch(1);
    failedColumn->addLayout(failedRow);
    failedColumn->addStretch(1);
    bodyLayout->addWidget(failed);
    m_failedScreen = failed;

    auto *add = new FloatingAddButton(normal);
    add->setObjectName(QStringLiteral("add_pipeline"));
    add->setToolTip(QStringLiteral("Increment"));
    add->setAccessibleName(QStringLiteral("Increment"));
    connect(add, &QAbstractButton::clicked, this, [this] { runDetached(startNewPipelineFlow()); });
    m_addButton = add;
    // The button sits at the page's lower right corner, wherever the page's size comes from.
    normal->installEventFilter(this);

    // A widget that has not been laid out has a default size, and the layout is chosen from the
    // size right below. Taking the parent's size first lets the first body be built for the space
    // the page is likely to get.
    if (parent)
        resize(parent->size());
    // Set directly rather than through layoutPass, which would build a body before the first
    // refresh has set the loading state.
    m_wide = isWideLayout(width(), height());
    if (m_args.session && m_args.session->apiClient)
        m_args.session->apiClient->setWide(m_wide);
    // A login from a prompt, a logout or an expired token changes the store: the list follows it,
    // on the pipeline the user was on (the 401 rule's login brings back the same list).
    if (m_args.session) {
        QPointer<HomePage> self(this);
        m_args.session->watchStore(this, [self] {
            if (!self)
                return;
            // There is no master-detail view in the narrow layout, and its editor may hold no
            // pipeline; in both cases an empty id is passed and no selection is carried over.
            PipelineEditor *editor = self->m_masterDetail ? self->m_masterDetail->editor() : nullptr;
            self->refreshHome(editor && editor->pipeline() ? editor->pipeline()->id : QString());
        });
    }
    // Must stay last: it builds the body, which uses the app bar, the cover, the failed screen and
    // the add button created above.
    refreshHome();
}

PipelineMasterDetail *HomePage::masterDetail() const
{
    return m_masterDetail;
}

// The returned function can be kept by dialogs and screens that outlive the page; once the page is
// gone, calling it has no effect.
std::function<void()> HomePage::refreshOperation()
{
    QPointer<HomePage> self(this);
    return [self] {
        if (self)
            self->refreshHome();
    };
}

// Starts a reload and returns at once. The list loaded before stays in m_loaded, so the body built
// here shows the old pipelines beneath the cover until load replaces them. The id to keep selected
// is stored because the body that needs it is built later, when the load ends.
void HomePage::refreshHome(const QString &keepSelected)
{
    m_keepSelected = keepSelected;
    // Marks this load as the newest. With two quick refreshes numbered 4 and 5, load(4) finds 5 in
    // m_generation when it finishes and returns without touching the page, even if it finishes
    // last.
    const int generation = ++m_generation;
    m_loading = true;
    m_failed = false;
    buildBody();
    runDetached(load(generation));
}

QCoro::Task<void> HomePage::load(int generation)
{
    QPointer<HomePage> self(this);
    // Taken before the wait, because a login or logout can give the session another store
    // meanwhile. The list is later paired with this store, the one it was really read from.
    const std::shared_ptr<PipelineStore> store = m_args.session->store;
    QList<Pipeline> pipelines;
    bool failed = false;
    // C++ allows no co_await inside a catch handler, so the handlers just keep the text and the
    // dialog is shown after the try block.
    QString failure; // not shown yet
    try {
        pipelines = co_await store->listPipelines(this);
    } catch (const StoreError &e) {
        qInfo().noquote() << "the pipeline list could not be loaded:" << e.what();
        failed = true;
        failure = e.message();
    } catch (const std::exception &e) {
        qInfo().noquote() << "the pipeline list could not be loaded:" << e.what();
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    // Only the newest load is shown; an older one finishing late changes nothing.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_loading = false;
    if (failed) {
        self->m_failed = true;
        // The failure path does not go through buildBody, so the cover has to be lifted here. The
        // old browser is kept and merely hidden by showFailedScreen.
        self->m_overlay->setLoading(false);
        self->m_logOutOnFailure->setVisible(self->m_args.session->isLoggedIn);
        self->showFailedScreen();
        if (!failure.isEmpty()) {
            auto shown = showStoreFailure(self, failure);
            co_await shown;
        }
        co_return;
    }
    self->m_failed = false;
    PipelineList loaded;
    // Each pipeline gets its own shared pointer, so that a tile's click handler or an open card
    // can go on holding it after a reload has replaced the list.
    for (Pipeline &p : pipelines)
        loaded.append(std::make_shared<Pipeline>(std::move(p)));
    self->m_loaded = std::move(loaded);
    self->m_loadedFrom = store;
    // Comes after the list, its store and both flags are set, since the new body is built from
    // them.
    self->buildBody();
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPass();
}

// Qt sends the resize event once the widget has its new geometry, so the button can be placed from
// the host's size here. The event is passed on, not consumed, because the host still has to handle
// it.
bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    if (m_addButton && watched == m_addButton->parentWidget() && event->type() == QEvent::Resize)
        placeAddButton();
    return QWidget::eventFilter(watched, event);
}

void HomePage::layoutPass()
{
    const bool wide = isWideLayout(width(), height());
    if (m_args.session && m_args.session->apiClient)
        m_args.session->apiClient->setWide(wide);
    // A resize within one layout keeps the body (and the selection) as it is.
    if (wide != m_wide) {
        // Stored before the rebuild, which picks the kind of body from m_wide.
        m_wide = wide;
        buildBody();
    }
    placeAddButton();
}

// Replaces the browser with one built from the current layout and list, then brings the cover, the
// failed screen and the add button in line with the flags. It loads nothing, so it can be called
// whenever one of these has changed.
void HomePage::buildBody()
{
    // The cast holds because the constructor stores a HomeAppBar in m_appBar, which is declared
    // with a more general type.
    static_cast<HomeAppBar *>(m_appBar)->setElevated(m_wide);
    // The old body may hold the button whose click led here: it goes once that call returns.
    if (m_browser) {
        // Hidden and taken out of the layout at once, so that the old and the new browser never
        // share the space while the deletion is pending.
        m_browser->hide();
        m_bodyHost->layout()->removeWidget(m_browser);
        m_browser->deleteLater();
    }
    QWidget *browser = buildPipelineBrowser();
    m_bodyHost->layout()->addWidget(browser);
    m_browser = browser;
    m_overlay->setLoading(m_loading);
    showFailedScreen();
}

// Works in both directions: it shows the failed screen in place of the browser when m_failed is
// set, and puts the browser back when it is not.
void HomePage::showFailedScreen()
{
    m_failedScreen->setVisible(m_failed);
    if (m_browser)
        m_browser->setVisible(!m_failed);
    // The wide layout has its own way to create a pipeline inside the master-detail view, and a
    // failed list offers just its own buttons. The floating button therefore remains for the
    // narrow layout without a failure, also next to the landing buttons of an empty list.
    m_addButton->setVisible(!m_wide && !m_failed);
    placeAddButton();
}

// Chooses among three bodies: master-detail when wide, even with an empty list; landing buttons
// when narrow and empty; the tile list otherwise. During a first narrow load the list is still
// empty, so the landing buttons are what lies beneath the cover. The caller puts the result into
// the body's layout, which gives it its parent.
QWidget *HomePage::buildPipelineBrowser()
{
    if (m_wide) {
        PipelineMasterDetail::Fields f;
        f.pipelines = m_loaded;
        f.selectedId = m_keepSelected;
        f.session = m_args.session;
        f.store = m_loadedFrom;
        QPointer<HomePage> self(this);
        f.onCreate = [self]() -> QCoro::Task<void> {
            if (self)
                return self->startNewPipelineFlow();
            // The caller gets a task to await either way; with the page gone it is one that does
            // nothing.
            return noAction();
        };
        f.onRefresh = refreshOperation();
        f.landing = [self](QWidget *parent) -> QWidget * {
            // The landing button can take the name "add_pipeline" here because the floating button
            // of that name is hidden in the wide layout. The narrow layout shows both at once, so
            // there the landing button is named "add_pipeline_l".
            return self ? self->buildLandingButtons(QStringLiteral("add_pipeline"), parent) : new QWidget(parent);
        };
        auto *view = new PipelineMasterDetail(std::move(f));
        m_masterDetail = view;
        return view;
    }
    // The narrow body has no such view, and the one before is about to be deleted. Clearing the
    // pointer keeps masterDetail() and the store watcher from reaching it.
    m_masterDetail = nullptr;
    if (m_loaded.isEmpty())
        return buildLandingButtons(QStringLiteral("add_pipeline_l"), nullptr);
    return buildNarrowList();
}

QWidget *HomePage::buildNarrowList()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pipeline_list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // Room at the end so that the floating button never covers the last tile's chevron.
    column->setContentsMargins(15, 10, 10, 10 + 56 + kFabMargin);
    column->setSpacing(0);
    QPointer<HomePage> self(this);
    // The rows work on their own copies of the list and its store, so a row built or clicked later
    // still pairs a pipeline with the store it came from, whatever the page has loaded since.
    const std::shared_ptr<PipelineStore> listedFrom = m_loadedFrom;
    const PipelineList pipelines = m_loaded;
    // The rows live in this page's body: the page outlives them.
    const auto buildRow = [this, self, pipelines, listedFrom](int index) -> QWidget * {
        const std::shared_ptr<Pipeline> &pipeline = pipelines[index];
        // Worked out once per row and also handed to the card, so the tile and the card opened
        // from it agree.
        const bool valid = isPipelineValid(*pipeline, m_args.session.get(), m_wide);
        auto *row = new QWidget;
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(0);
        auto *chevron = new QLabel(icons::glyph(icons::kChevronRight));
        chevron->setFont(iconFont(24));
        PipelineTile::Fields tile = PipelineTile::Fields::of(*pipeline, 3, valid, chevron);
        tile.padding = QMargins(0, 10, 0, 10);
        auto *w = new PipelineTile(std::move(tile), row);
        connect(w, &PipelineTile::clicked, this, [self, pipeline, valid, listedFrom] {
            if (!self)
                return;
            PipelineCard card;
            card.isValid = valid;
            card.session = self->m_args.session;
            card.store = listedFrom;
            card.pipeline = pipeline;
            card.refresh = self->refreshOperation();
            card.asDialog = false;
            // The page, not the row, is the card's context: a refresh started from the card
            // deletes the rows, while the page stays.
            card.parentContext = self.data();
            openPipelineCardSheet(card);
        });
        rowColumn->addWidget(w);
        auto *divider = new QFrame(row);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        setSchemeStyleSheet(divider, [](const ColorScheme &c) {
            return QStringLiteral("QFrame { background: %1; border: none; }").arg(c.outlineVariant.name());
        });
        rowColumn->addWidget(divider);
        return row;
    };
    auto *rows = new LazyColumn(scroll, buildRow, content);
    rows->setCount(int(pipelines.size()));
    column->addWidget(rows);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Builds the same four buttons for both layouts; just the first one's object name differs. The
// parent may be null, in which case the layout that receives the box adopts it.
QWidget *HomePage::buildLandingButtons(const QString &firstKey, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("landing_buttons"));
    auto *outer = new QVBoxLayout(box);
    outer->addStretch(1);
    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    QPointer<HomePage> self(this);
    struct Entry {
        QString text;
        QString key;
        std::function<void()> action;
    };
    const Entry entries[] = {
        {QStringLiteral("Create a New Pipeline"), firstKey,
         [self] {
             if (self)
                 runDetached(self->createFromLanding());
         }},
        {QStringLiteral("View Beginner Tutorial"), QStringLiteral("landing_tutorial"),
         [self] {
             if (self)
                 self->openTutorial();
         }},
        {QStringLiteral("Load Sample Pipeline"), QStringLiteral("landing_sample"),
         [self] {
             if (self)
                 runDetached(self->loadSamplePipeline());
         }},
        {QStringLiteral("View All Sample Pipelines"), QStringLiteral("landing_gallery"),
         [self] {
             if (self)
                 runDetached(self->openSampleGallery());
         }},
    };
    for (const Entry &e : entries) {
        auto *b = makeButton(e.text, ButtonVariant::Tonal, box);
        b->setObjectName(e.key);
        b->setAccessibleName(e.text);
        b->setMinimumWidth(260);
        // Copied out of the local array, which is gone by the time a button is clicked. The
        // connection is bound to the box, so it ends together with this body.
        const std::function<void()> action = e.action;
        connect(b, &QPushButton::clicked, box, [action] { action(); });
        column->addWidget(b, 0, Qt::AlignHCenter);
    }
    outer->addLayout(column);
    outer->addStretch(1);
    return box;
}

// Puts the button 16 from the right and bottom edges of its parent. In a parent of 400 by 700 with
// a size hint of 56 by 56, it goes to x = 400 - 56 - 16 = 328 and y = 700 - 56 - 16 = 628. No
// layout manages the button, so this must run again after each resize, and it is raised to stay
// above the body.
void HomePage::placeAddButton()
{
    if (!m_addButton || !m_addButton->parentWidget())
        return;
    QWidget *host = m_addButton->parentWidget();
    const QSize hint = m_addButton->sizeHint();
    m_addButton->resize(hint);
    m_addButton->move(host->width() - hint.width() - kFabMargin, host->height() - hint.height() - kFabMargin);
    m_addButton->raise();
}

QCoro::Task<void> HomePage::startNewPipelineFlow()
{
    NewPipelineHost host;
    host.context = this;
    host.wide = m_wide;
    host.session = m_args.session;
    host.refreshHome = refreshOperation();
    // The qv:: prefix selects the free function; without it the name would mean this method, which
    // takes no argument.
    auto flow = qv::startNewPipelineFlow(std::move(host));
    co_await flow;
}

// Gathers the account and the version before opening the page. Either may fail without stopping
// the other or the page, which then opens with that value left empty. The session and the package
// client are copied first, so that the waits do not depend on the page still being there.
QCoro::Task<void> HomePage::openSettings()
{
    QPointer<HomePage> self(this);
    const std::shared_ptr<AppSession> session = m_args.session;
    const std::shared_ptr<const PackageInfoClient> info = m_args.packageInfo;
    std::optional<AccountInfo> account;
    if (session->isLoggedIn && session->accountService) {
        ProgressHandle progress = showProgressDialog(this);
        try {
            // The local copy keeps the service alive during the request, even if the session lets
            // go of it meanwhile.
            const std::shared_ptr<AccountService> accounts = session->accountService;
            account = co_await accounts->fetchAccount(this);
        } catch (const std::exception &e) {
            // The page opens without an account.
            qInfo().noquote() << "the account could not be fetched:" << e.what();
        }
        // Reached after success and failure alike, since the handler above swallows the exception;
        // otherwise the progress dialog would stay open.
        progress.close();
    }
    QString version;
    if (info) {
        try {
            auto read = info->packageInfo();
            const PackageInfo package = co_await read;
            version = package.version;
        } catch (const std::exception &e) {
            qInfo().noquote() << "the version could not be read:" << e.what();
        }
    }
    if (!self)
        co_return;
    SettingsPage::Args args;
    args.onThemeChanged = self->m_args.onThemeChanged;
    args.themeText = self->m_args.themeText;
    args.session = session;
    args.refreshHome = self->refreshOperation();
    args.account = account;
    args.asDialog = self->m_wide;
    args.version = version;
    args.links = self->m_args.links;
    // Detached, so this task ends once the settings page is opened and does not wait for it to be
    // closed.
    runDetached(openDetached(self, self->m_wide, new SettingsPage(std::move(args))));
}

QCoro::Task<void> HomePage::createFromLanding()
{
    QPointer<HomePage> self(this);
    log(m_args.session, QStringLiteral("LandingCreate"));
    auto flow = startNewPipelineFlow();
    co_await flow;
    // Reloads however the flow ended, so the landing buttons give way to the list if a pipeline
    // was created.
    if (self)
        self->refreshHome();
}

void HomePage::openTutorial()
{
    log(m_args.session, QStringLiteral("LandingTutorial"));
    // Opened as a full screen in both layouts, unlike the settings and the gallery, which follow
    // m_wide.
    runDetached(openDetached(this, false, newBeginnerTutorialPage(m_args.links)));
}

QCoro::Task<void> HomePage::loadSamplePipeline()
{
    QPointer<HomePage> self(this);
    log(m_args.session, QStringLiteral("LandingFastDemo"));
    const std::optional<QString> document = firstSampleDocument();
    if (!document) {
        auto shown = showErrorDialog(this, QStringLiteral("The sample pipelines are not available yet."));
        co_await shown;
        co_return;
    }
    QString failure;
    const std::shared_ptr<PipelineStore> store = m_args.session->store;
    try {
        // Read inside the try block, so a document that cannot be parsed is reported the same way
        // as a store that refuses the pipeline.
        Pipeline pipeline = readSharedPipelineDocument(document->toUtf8()).detail;
        // Replaces the id that came with the document, so that loading the sample again adds
        // another pipeline instead of reusing the same id.
        pipeline.id = newId();
        const QString id = co_await store->createPipeline(this, pipeline);
        // The id is not needed, because the refresh below reads the whole list again.
        Q_UNUSED(id);
    } catch (const StoreError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        auto shown = showStoreFailure(self, failure);
        co_await shown;
    }
    // Checked a second time because the page can also go away while the failure dialog is open.
    if (self)
        self->refreshHome();
}

QCoro::Task<void> HomePage::openSampleGallery()
{
    log(m_args.session, QStringLiteral("LandingAllDemo"));
    // The gallery gets the refresh function and reloads the list through it, so nothing is left to
    // do on this page after the wait and no guard is needed.
    auto *gallery = new SampleGalleryPage(m_wide, m_args.session, refreshOperation(), m_args.links);
    auto screen = openScreen(this, m_wide, gallery);
    co_await screen;
}

} // namespace qv
