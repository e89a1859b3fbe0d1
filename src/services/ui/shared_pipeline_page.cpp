/*
 * Shows a pipeline that was shared under a code and lets the viewer run it, clone it or log in.
 * The page loads the pipeline and, for a logged-in user, the account, falls back to an embedded
 * document when there is one, and swaps in a body with the failure, a spinner or the panel. A
 * generation number makes a superseded load drop its result. The panel's run checks for login,
 * asks before data goes to other hosts, gets an input source and then hands over to the run hooks.
 * After the login screen closes, the panel asks the page to load again.
 */
#include "services/ui/shared_pipeline_page.h"

#include "core/model/new_id.h"
#include "platform/channel/detached_task.h"
#include "services/account_service.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "services/local_pipeline_store.h"
#include "services/pipeline_store.h"
#include "services/service_ui.h"
#include "services/ui/login_page.h"
#include "tables/import/byte_stream.h"
#include "tables/import/file_chooser.h"
#include "tables/import/import_error.h"
#include "tables/import/input_source.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/elided_label.h"
#include "ui/common/kit/spinner.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/navigation/snack_bar.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <variant>

namespace qv {

namespace {

// The column a stage fills, when it fills one.
const ColumnDefinition *filledColumn(const Stage &stage)
{
    // The result points into the stage, so it is valid only while the stage lives and its config
    // is unchanged. Null covers both a stage without a config and one that is neither of the two
    // kinds below.
    if (!stage.config)
        return nullptr;
    if (const auto *add = std::get_if<AddColumnConfig>(&*stage.config))
        return &add->column;
    if (const auto *update = std::get_if<UpdateColumnConfig>(&*stage.config))
        return &update->updater.column;
    return nullptr;
}

// For text that comes from outside, such as a description or an error: markup in it is shown as
// characters, not rendered.
QLabel *plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A dialog of a title, a text and the given text buttons; closes with the pressed one's label.
QCoro::Task<QString> askDialog(QWidget *context, QString title, QString text, QStringList buttons)
{
    AppDialogOptions options;
    // The standard actions are off because the given buttons are the only answers.
    options.showActions = false;
    options.width = 380;
    options.fillHeight = false;
    DialogBuilder builder = [title, text, buttons](QWidget *, const Rebuild &) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("sharedAskDialog"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        auto *heading = new QLabel(title, box);
        heading->setProperty("textStyle", QStringLiteral("title"));
        column->addWidget(heading);
        auto *body = plain(text, box);
        body->setWordWrap(true);
        column->addWidget(body);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        for (const QString &b : buttons) {
            auto *button = makeButton(b, ButtonVariant::Text, box);
            // The label is both the caption and the answer, so a caller compares the result with
            // the very text it passed in. Renaming a button means changing that comparison too.
            QObject::connect(button, &QPushButton::clicked, box, [box, b] { popDialogRoute(box, b); });
            row->addWidget(button);
        }
        column->addLayout(row);
        return box;
    };
    const QVariant answer = co_await showAppDialog(std::move(builder), context, true, options);
    // A dialog closed without a value reads as an empty string, so callers should test for the
    // label that agrees and treat everything else as a no.
    co_return answer.toString();
}

} // namespace

// One stage that fills a column by AI is enough; stages that fill no column are passed over.
bool sharedRunNeedsLogin(const Pipeline &pipeline)
{
    for (const Stage &stage : pipeline.stages) {
        if (const ColumnDefinition *column = filledColumn(stage); column && column->usesAi())
            return true;
    }
    return false;
}

// Lists where a run would send data, in stage order and without duplicates: two webhooks on one
// host appear once. An empty list means there is nothing to ask the user about.
QStringList httpHostsOf(const Pipeline &pipeline)
{
    QStringList hosts;
    for (const Stage &stage : pipeline.stages) {
        const ColumnDefinition *column = filledColumn(stage);
        if (!column || !column->webhook)
            continue;
        const QString url = column->webhook->url;
        const QUrl parsed(url);
        // A url that starts with "=", does not parse or has no host is listed by its first 80
        // characters instead. Leaving it out would hide a destination from the question put to the
        // user.
        QString host = !url.startsWith(QLatin1Char('=')) && parsed.isValid() && !parsed.host().isEmpty()
            ? parsed.host()
            : readableServiceText(url.left(80));
        if (!hosts.contains(host))
            hosts.append(host);
    }
    return hosts;
}

// Picks the next step of a run from the source and the share settings in the record. The card must
// hold a pipeline, as it is read without a check on the empty-input path.
void openSharedRunStep(const PipelineCard &card, QWidget *context, std::shared_ptr<RuntimeRecord> record,
                       std::shared_ptr<InputSource> source)
{
    SharedRunValues values{card.pipeline, record, source, card.session, card.asDialog, context};
    const SharedRunHooks &hooks = sharedRunHooks();
    // A record without share settings is treated as one with the default ones.
    const ShareSettings settings = record->shareSettings.value_or(ShareSettings());
    // A missing source is not an empty one: it goes on to the file setup at the end.
    if (source && source->kind() == InputSourceKind::empty) {
        if (settings.inputType == ShareInputType::empty) {
            hooks.emptyTableRunSetup(values);
            return;
        }
        // One variable without a preset is enough to ask the viewer. With variables a and b and a
        // preset for a alone, the input step opens; with presets for both, or no variables at all,
        // the loop falls through to the run.
        for (const ColumnDefinition &variable : std::as_const(card.pipeline->input.variables)) {
            if (!settings.variables.contains(variable.id.toStdString())) {
                hooks.variableInput(values);
                return;
            }
        }
        // The count comes from stored settings and is brought into range here, not relied upon: -5
        // runs with 0 rows, and anything above the limit runs with kMaxEmptyTableRows.
        hooks.runDialog(values, std::clamp(settings.rowCount, 0, kMaxEmptyTableRows));
        return;
    }
    hooks.fileRunSetup(values);
}

// Lays out the panel once from its arguments and does not update it later; a new account or layout
// comes as a new panel made by the page. args.shared must not be null.
SharedPipelinePanel::SharedPipelinePanel(Args args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("sharedPipelinePanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(15, 10, 15, 10);
    column->setSpacing(0);
    column->addSpacing(5);
    auto *who = new QHBoxLayout;
    auto *icon = new QLabel(icons::glyph(m_args.account ? icons::kAccountCircle : icons::kLogin), this);
    icon->setFont(iconFont(m_args.account ? 30 : 22));
    who->addWidget(icon);
    who->addSpacing(5);
    // The account decides, not the session's login state: without a loaded account the login link
    // is shown.
    if (m_args.account) {
        auto *email = new ElidedLabel(m_args.account->email, this);
        email->setObjectName(QStringLiteral("shared_account_email"));
        email->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
        // A small minimum lets a long address shrink with the panel instead of forcing it wider;
        // the name below is handled the same way.
        email->setMinimumWidth(40);
        who->addWidget(email, 1);
    } else {
        auto *login = makeButton(QStringLiteral("Log in"), ButtonVariant::Text, this);
        login->setObjectName(QStringLiteral("shared_log_in"));
        login->setCursor(Qt::PointingHandCursor);
        connect(login, &QPushButton::clicked, this, [this] { runDetached(openLogin()); });
        who->addWidget(login);
        who->addStretch(1);
    }
    column->addLayout(who);
    column->addSpacing(5);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    column->addSpacing(5);
    const Pipeline &pipeline = m_args.shared->detail;
    auto *nameRow = new QHBoxLayout;
    auto *name = new ElidedLabel(readableServiceText(pipeline.name), this);
    name->setObjectName(QStringLiteral("shared_pipeline_name"));
    name->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 700; }"));
    name->setMinimumWidth(40);
    nameRow->addWidget(name, 1);
    // Without permission to clone the button is not created at all, so there is no other place
    // that has to check it.
    if (m_args.shared->share.canClone) {
        auto *clone = makeButton(QStringLiteral("Clone"), ButtonVariant::Filled, this);
        clone->setObjectName(QStringLiteral("clone_share_pipeline"));
        nameRow->addSpacing(10);
        connect(clone, &QPushButton::clicked, this, [this] { runDetached(cloneSharedPipeline()); });
        nameRow->addWidget(clone);
    }
    column->addLayout(nameRow);
    column->addSpacing(20);
    auto *description = plain(readableServiceText(pipeline.description), this);
    description->setObjectName(QStringLiteral("shared_pipeline_description"));
    description->setWordWrap(true);
    // 144 pixels at most, so a long description cannot push the run button out of view.
    description->setMaximumHeight(6 * 24);
    column->addWidget(description);
    column->addStretch(1);
    auto *run = makeButton(QStringLiteral("Run this pipeline"), ButtonVariant::Filled, this);
    run->setObjectName(QStringLiteral("run_share_pipeline"));
    run->setStyleSheet(
        QStringLiteral("QPushButton { min-height: 58px; max-height: 58px; border-radius: 12px; padding: 0px "
                       "28px; border: 1px solid grey; }"));
    // A click handler cannot await, so the coroutine is started detached. It must handle its own
    // failures and check that the panel still exists after each wait.
    connect(run, &QPushButton::clicked, this, [this] { runDetached(runSharedPipeline()); });
    column->addWidget(run, 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto *powered = new QHBoxLayout;
    powered->addStretch(1);
    powered->addWidget(new QLabel(QStringLiteral("Powered by "), this));
    auto *product = makeButton(QStringLiteral("Quorvellan"), ButtonVariant::Text, this);
    product->setObjectName(QStringLiteral("open_web_app"));
    connect(product, &QPushButton::clicked, this, [this] { runDetached(openWebApp()); });
    powered->addWidget(product);
    column->addLayout(powered);
}

PipelineCard SharedPipelinePanel::runCard()
{
    PipelineCard card;
    card.isValid = true;
    card.session = m_args.session;
    // The run gets its own copy of the pipeline. Cloning writes a new id into the shared one, and
    // a run already started does not see that.
    card.pipeline = std::make_shared<Pipeline>(m_args.shared->detail);
    // A function that does nothing rather than an empty one, since calling an empty std::function
    // throws.
    card.refresh = [] {};
    card.asDialog = m_args.asDialog;
    card.parentContext = this;
    return card;
}

QCoro::Task<void> SharedPipelinePanel::openLogin()
{
    QPointer<SharedPipelinePanel> self(this);
    // Copied before the wait: a resize can replace the panel while the login screen is open, and
    // m_args would go with it.
    const std::function<void()> rebuild = m_args.rebuild;
    auto *login = new LoginPage(m_args.session, m_args.asDialog);
    co_await openScreen(this, m_args.asDialog, login);
    // Called however the login screen closed. The page then loads again and finds out for itself
    // whether there is an account to show.
    if (rebuild)
        rebuild();
}

QCoro::Task<void> SharedPipelinePanel::openWebApp()
{
    co_await openSharePage(m_args.links, QStringLiteral("/app"));
}

QCoro::Task<void> SharedPipelinePanel::runSharedPipeline()
{
    QPointer<SharedPipelinePanel> self(this);
    // Held locally so the session stays alive through the waits, even if the panel does not.
    const std::shared_ptr<AppSession> session = m_args.session;
    if (session->analytics)
        session->analytics->logAnalyticsEvent(QStringLiteral("RunSharedPipeline"));
    const Pipeline pipeline = m_args.shared->detail;
    // Checked before a file is chosen, so the viewer does not pick one in vain. The dialog only
    // informs: the run ends here and has to be started again after logging in.
    if (sharedRunNeedsLogin(pipeline) && !session->isLoggedIn) {
        if (session->analytics)
            session->analytics->logAnalyticsEvent(QStringLiteral("RunSharedPipelineNoLogin"));
        const QString title = QStringLiteral("Please Log in");
        const QString text = QStringLiteral("This pipeline contains AI autofill, please log in or sign up.");
        const QStringList buttons{QStringLiteral("Close")};
        co_await askDialog(this, title, text, buttons);
        co_return;
    }
    const QStringList hosts = httpHostsOf(pipeline);
    if (!hosts.isEmpty()) {
        const QString title = QStringLiteral("Send data to other sites?");
        const QString text =
            QStringLiteral("This pipeline sends rows of your data to:\n%1\nRun it?").arg(hosts.join(QLatin1Char('\n')));
        const QStringList buttons{QStringLiteral("Cancel"), QStringLiteral("Run")};
        const QString answer = co_await askDialog(this, title, text, buttons);
        // Only "Run" goes on; "Cancel" and a dismissed dialog both stop. The panel must also still
        // be there, as its members are read next.
        if (answer != QLatin1String("Run") || !self)
            co_return;
    }
    const ShareSettings settings = m_args.shared->share;
    // Both kinds of empty input skip the file chooser: the loader is called with the kind "temp"
    // and no stream.
    if (settings.inputType != ShareInputType::file) {
        const QString temp = QStringLiteral("temp");
        std::shared_ptr<InputSource> source = co_await loadInputSource(temp, nullptr);
        const QString empty = QStringLiteral("Empty");
        if (self)
            co_await self->continueSharedRun(empty, std::move(source));
        co_return;
    }
    std::optional<ChosenFile> chosen;
    {
        ProgressHandle progress = showProgressDialog(this);
        const QStringList extensions{QStringLiteral("csv"), QStringLiteral("xlsx")};
        chosen = co_await session->filePicker->chooseFile(this, extensions);
        progress.close();
    }
    // No chosen file means the user backed out, which needs no message.
    if (!chosen || !self)
        co_return;
    const QString name = chosen->name.isEmpty() ? QStringLiteral("Unknown") : chosen->name;
    // The part after the last dot, in lower case, names the format: "Sales.2.XLSX" gives "xlsx". A
    // name without a dot is taken whole, so "Unknown" gives "unknown".
    const QString kind = name.section(QLatin1Char('.'), -1).toLower();
    QString failure;
    std::shared_ptr<InputSource> source;
    {
        ProgressHandle progress = showProgressDialog(this);
        try {
            // The stream is moved out of the choice here, so chosen must not be read for its
            // content afterwards. The name was copied above.
            source = co_await loadInputSource(kind, std::move(chosen->stream));
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        progress.close();
    }
    if (!self)
        co_return;
    // Covers both a loader that threw and one that returned nothing; an empty text is replaced so
    // the dialog does not come up blank.
    if (!source) {
        if (failure.isEmpty())
            failure = QStringLiteral("The file could not be read.");
        co_await showErrorDialog(self, failure);
        co_return;
    }
    co_await continueSharedRun(name, std::move(source));
}

QCoro::Task<void> SharedPipelinePanel::continueSharedRun(QString, std::shared_ptr<InputSource> source)
{
    LoadConfig load;
    load.rowCount = m_args.shared->share.rowCount;
    // The share settings placed in the record are the ones openSharedRunStep reads to choose its
    // step. The two maps start empty, as no column has been mapped yet.
    auto record =
        std::make_shared<RuntimeRecord>(load, OrderedMap<ColumnMapping>(), OrderedMap<QString>(), std::nullopt,
                                        m_args.shared->share, m_args.returnRoute, m_args.rebuild);
    openSharedRunStep(runCard(), this, std::move(record), std::move(source));
    // Nothing is awaited here; this statement is what makes the function a coroutine, as its
    // return type requires.
    co_return;
}

QCoro::Task<void> SharedPipelinePanel::cloneSharedPipeline()
{
    QPointer<SharedPipelinePanel> self(this);
    const std::shared_ptr<AppSession> session = m_args.session;
    const std::shared_ptr<SharedPipeline> shared = m_args.shared;
    // Copied so that it can still be called when the panel was replaced while the store was
    // working.
    const std::function<void()> onCloned = m_args.onCloned;
    // A fresh id on each click, so cloning twice asks for two separate pipelines instead of
    // reusing one id. It is written into the shared object, which the page holds too.
    shared->detail.id = newId();
    // Without a login the clone goes to a local store built on the preferences; otherwise it goes
    // to the session's own store.
    const std::shared_ptr<PipelineStore> store = session->isLoggedIn
        ? session->store
        : std::shared_ptr<PipelineStore>(LocalPipelineStore::create(session->preferences));
    QString id;
    QString failure;
    try {
        id = co_await store->createPipeline(this, shared->detail);
    } catch (const StoreError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // A refusal, a missing answer or an answer that is not one the store has shown; it is never
    // reported as cloned.
    if (id.isEmpty()) {
        if (!failure.isEmpty())
            co_await showServiceError(self, failure);
        co_return;
    }
    // Runs even if the panel is gone, because the pipeline does exist now. The message after it
    // needs a living panel.
    if (onCloned)
        onCloned();
    if (self)
        SnackBar::show(self, QStringLiteral("Pipeline cloned."));
}

SharedPipelinePage::SharedPipelinePage(Args args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("sharedPipelinePage"));
    // The layout has to be in place before rebuild(), because show() adds the body to it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void SharedPipelinePage::rebuild()
{
    // Set before show(), which reads it to choose the body.
    m_loading = true;
    show();
    // The page and the number are passed as arguments and not captured. A coroutine keeps its
    // parameters in its frame, while captures belong to the lambda object, which is gone at the
    // end of this statement though the load is still running.
    runDetached([](QPointer<SharedPipelinePage> self, int generation) -> QCoro::Task<void> {
        if (self)
            co_await self->loadSharedPipelinePage(generation);
    }(this, ++m_generation));
}

void SharedPipelinePage::takeEmbedded()
{
    // Needs an embedded document. If reading it throws, m_shared keeps its former value and the
    // caller reports the error.
    m_shared = std::make_shared<SharedPipeline>(readSharedPipelineDocument(m_args.embeddedDocument->toUtf8()));
}

QCoro::Task<bool> SharedPipelinePage::loadSharedPipelinePage(int generation)
{
    QPointer<SharedPipelinePage> self(this);
    // A copy, so the arguments stay readable after a wait even if the page has been destroyed.
    const Args args = m_args;
    const bool reachable = co_await internetReachable(args.links);
    // Tests the page first, since m_generation belongs to it. With two rebuilds in a row the load
    // with number 1 wakes to find 2 and leaves the body to the newer one.
    if (!self || generation != m_generation)
        co_return true;
    std::shared_ptr<SharedPipeline> shared;
    std::optional<AccountInfo> account;
    QString failure;
    bool embedded = false;
    bool loaded = false;
    // Offline with an embedded document, the backend is not asked at all. Offline without one, the
    // request is still made, so that its error can be shown.
    if (!reachable && args.embeddedDocument) {
        embedded = true;
    } else {
        try {
            shared = std::make_shared<SharedPipeline>(
                co_await args.session->store->loadSharedPipeline(this, args.shareCode));
            // Tells a pipeline that did not load from an account that did not. In the second case
            // the account request is not repeated below.
            loaded = true;
            if (args.session->isLoggedIn)
                account = co_await args.session->accountService->fetchAccount(this);
        } catch (const StoreError &e) {
            // An empty message needs a text here, because an empty failure is read as success
            // further down.
            failure = e.message().isEmpty() ? QStringLiteral("The shared pipeline could not be loaded.") : e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Any failure, the account's included, turns to the embedded document if there is one;
        // without it the failure itself is shown.
        embedded = !failure.isEmpty() && args.embeddedDocument;
        // A built-in demo the backend does not hold still belongs to a logged-in user's page: without
        // the account the panel would offer "Log in" again right after a login. A session made for
        // a picture has no account service, and its page shows the login link.
        if (embedded && !loaded && args.session->isLoggedIn && args.session->accountService && self &&
            generation == m_generation) {
            try {
                account = co_await args.session->accountService->fetchAccount(this);
            } catch (const std::exception &) {
                // The embedded pipeline is shown all the same, with the login link.
            }
        }
    }
    // The body follows the newest load only.
    if (!self || generation != m_generation)
        co_return true;
    // There is no wait from here to the end, so the page's fields change together and show() sees
    // one consistent result.
    m_loading = false;
    m_failure.clear();
    m_account.reset();
    if (embedded) {
        try {
            // Comes before the account is stored: if the document cannot be read, the failure is
            // set and the account stays empty.
            takeEmbedded();
            m_account = account;
        } catch (const std::exception &e) {
            m_failure = QString::fromUtf8(e.what());
        }
    } else if (!failure.isEmpty()) {
        m_failure = failure;
    } else {
        m_shared = shared;
        m_account = account;
    }
    show();
    co_return true;
}

void SharedPipelinePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Wide needs more than 700 pixels and a clearly landscape shape: 1000 by 700 is wide, as 700
    // is below 800, while 1000 by 900 is not, and neither is a width of exactly 700.
    const bool wide = width() > 700 && height() < 0.8 * width();
    // The body is rebuilt only when the layout flips and a panel is on show. A spinner or a
    // failure looks the same in both layouts.
    if (wide != m_wide && !m_loading && m_failure.isEmpty() && m_shared) {
        // Stored before show(), which builds the card or the narrow layout by it.
        m_wide = wide;
        show();
    }
    // Covers the remaining cases, so a load that ends later builds its panel for the current size.
    m_wide = wide;
}

void SharedPipelinePage::paintEvent(QPaintEvent *)
{
    // A failure and the narrow panel stand on the plain window background.
    if (!m_failure.isEmpty() || (!m_loading && !m_wide))
        return;
    // The backdrop behind the spinner and the wide card: the background picture, scaled to cover
    // the page and centred.
    static const QPixmap backdrop(QStringLiteral(":/assets/bg3d1.jpg"));
    QPainter p(this);
    // If the picture cannot be loaded, a diagonal gradient takes its place.
    if (backdrop.isNull()) {
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x1d, 0x3b, 0x6e));
        g.setColorAt(1, QColor(0x6a, 0x2c, 0x91));
        p.fillRect(rect(), g);
        return;
    }
    // Scaled until both sides are covered, with the overhang cut evenly. A picture of 800 by 600
    // on a page of 1000 by 500 becomes 1000 by 750 and is drawn from y = -125.
    const QSize cover = backdrop.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, backdrop);
}

// Replaces the body according to the current state; it hides QWidget::show and does not make the
// page visible. A failure comes first, then loading, then the panel.
void SharedPipelinePage::show()
{
    if (m_body) {
        // Out of the layout at once: until it is deleted the old body would keep its share of the height.
        layout()->removeWidget(m_body);
        m_body->hide();
        // Deleted later, because the call can come from inside the old body, for instance when its
        // panel asks for a rebuild after a login.
        m_body->deleteLater();
    }
    // The old panel belongs to the old body, so the pointer must not outlive this call when no new
    // panel is made.
    m_panel = nullptr;
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    if (!m_failure.isEmpty()) {
        auto *text = plain(readableServiceText(m_failure), m_body);
        text->setObjectName(QStringLiteral("shared_failure"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        // The backdrop depends on the same state as the body, so the page itself has to be
        // repainted too.
        update();
        return;
    }
    // The app bar is drawn on the window surface, also over the backdrop.
    auto *bar = new QWidget(m_body);
    bar->setObjectName(QStringLiteral("sharedAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    setSchemeStyleSheet(bar, [](const ColorScheme &c) {
        return QStringLiteral("QWidget#sharedAppBar { background: %1; }").arg(c.surface.name());
    });
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 0);
    barRow->setSpacing(0);
    // A page opened from elsewhere (the demo gallery names its return route) can go back; as a
    // dialog it closes from outside.
    const Route *route = Navigator::routeOf(this);
    // The route may be null when the page is not shown through the navigator; the back button then
    // depends on the return route alone.
    if (!m_args.returnRoute.isEmpty() && !(route && route->kind() == RouteKind::Dialog)) {
        auto *back = new QPushButton(icons::glyph(icons::kArrowBack), bar);
        setButtonVariant(back, ButtonVariant::Text);
        back->setObjectName(QStringLiteral("backButton"));
        back->setAccessibleName(QStringLiteral("Back"));
        back->setToolTip(QStringLiteral("Back"));
        back->setFont(iconFont(24));
        setSchemeStyleSheet(back, [](const ColorScheme &c) {
            return QStringLiteral("QPushButton { font-family: \"%1\"; font-size: 24px; color: %2; "
                                  "padding: 0px; min-width: 40px; max-width: 40px; }")
                .arg(iconFont().family(), c.onSurface.name());
        });
        connect(back, &QPushButton::clicked, this, [self = QPointer<SharedPipelinePage>(this)] {
            // The route is looked up at the click, not when the button is made, so a page that has
            // lost its route does nothing.
            if (Route *own = self ? Navigator::routeOf(self) : nullptr)
                own->close();
        });
        barRow->addWidget(back);
    }
    auto *title = new QLabel(QStringLiteral("Shared Pipeline"), bar);
    title->setProperty("textStyle", QStringLiteral("title"));
    title->setContentsMargins(8, 8, 0, 8);
    barRow->addWidget(title, 1);
    column->addWidget(bar);
    // Also catches a missing pipeline, since the panel reads it without a check.
    if (m_loading || !m_shared) {
        auto *spinner = new Spinner(48, 4, m_body);
        column->addWidget(spinner, 1, Qt::AlignCenter);
        update();
        return;
    }
    SharedPipelinePanel::Args panelArgs;
    panelArgs.account = m_account;
    panelArgs.shared = m_shared;
    panelArgs.session = m_args.session;
    // The panel may call this after a long wait, when the page is already gone; the guarded
    // pointer turns the call into nothing.
    panelArgs.rebuild = [self = QPointer<SharedPipelinePage>(this)] {
        if (self)
            self->rebuild();
    };
    panelArgs.asDialog = m_wide;
    panelArgs.onCloned = m_args.onCloned;
    panelArgs.returnRoute = m_args.returnRoute;
    panelArgs.links = m_args.links;
    // Whether it goes into the card or straight into the layout, the panel ends up below m_body
    // and is deleted with it.
    m_panel = new SharedPipelinePanel(panelArgs, m_body);
    if (m_wide) {
        auto *card = new QFrame(m_body);
        card->setObjectName(QStringLiteral("sharedCard"));
        setSchemeStyleSheet(card, [](const ColorScheme &c) {
            return QStringLiteral(
                       "QFrame#sharedCard { background: %1; border: 2.5px solid white; border-radius: 12px; }")
                .arg(c.surface.name());
        });
        // Between these limits the card follows the page, from 360 by 545 up to 450 by 600, and
        // stays centred in what remains.
        card->setMinimumSize(360, 545);
        card->setMaximumSize(450, 600);
        auto *inner = new QVBoxLayout(card);
        inner->addWidget(m_panel);
        column->addWidget(card, 1, Qt::AlignCenter);
    } else {
        auto *holder = new QVBoxLayout;
        holder->setContentsMargins(10, 50, 10, 25);
        holder->addWidget(m_panel);
        column->addLayout(holder, 1);
    }
    update();
}

} // namespace qv
