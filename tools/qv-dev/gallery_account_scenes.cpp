// Gallery scenes of the account, settings, sharing, shared-pipeline and demo screens, on a session
// whose clients point at a closed loopback port: building the screens sends nothing.
#include "gallery_account_scenes.h"

#include "core/model/webhook_config.h"
#include "platform/channel/detached_task.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/built_in_demos.h"
#include "services/identity_client.h"
#include "services/pipeline_store.h"
#include "services/retrying_http_client.h"
#include "services/ui/account_actions.h"
#include "services/ui/beginner_tutorial_page.h"
#include "services/ui/login_page.h"
#include "services/ui/sample_gallery_page.h"
#include "services/ui/settings_page.h"
#include "services/ui/share_settings_form.h"
#include "services/ui/share_sheet.h"
#include "services/ui/shared_pipeline_page.h"
#include "services/ui/sign_up_page.h"
#include "services/ui/verification_code_dialog.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/toggle_switch.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"

#include "ui/common/kit/button_variants.h"
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::dev {

namespace {

const QString kNowhere = QStringLiteral("http://127.0.0.1:9");

// The API client is created on the first call and shared by the sessions made here. The session
// and its identity client are new on each call, so a scene can change the login flag or the store
// without affecting another scene.
std::shared_ptr<AppSession> gallerySession(bool loggedIn = false)
{
    static std::shared_ptr<ApiClient> api =
        ApiClient::create(kNowhere, RetryingHttpClient(std::make_shared<NetworkTransport>()));
    auto session =
        createAppSession(nullptr, nullptr, nullptr, nullptr, api,
                         IdentityClient::create(kNowhere, std::make_shared<NetworkTransport>()), nullptr, nullptr);
    // Only the entries a logged-in user sees; no token is set and nothing is sent.
    session->isLoggedIn = loggedIn;
    return session;
}

// Sessions live as long as the pictures that show them.
std::shared_ptr<AppSession> keep(std::shared_ptr<AppSession> session)
{
    // The list is never cleared, so a session put here lives until the process ends. Scene
    // functions return while their pages are still on screen, so a session held by a local
    // variable alone could be gone too early.
    static std::vector<std::shared_ptr<AppSession>> kept;
    kept.push_back(session);
    return session;
}

// Returns the page while the task that opened it may still be waiting for it to close, so that the
// scene can go on to fill fields or put a dialog on top.
LoginPage *openLogin(QWidget *context, bool wide)
{
    auto *page = new LoginPage(keep(gallerySession()), wide);
    // The lambda takes its values as parameters and captures nothing. Parameters are copied into
    // the coroutine's frame, while captures would stay in the lambda object, a temporary that is
    // gone after this statement although the coroutine may still be suspended. The other detached
    // lambdas here follow the same rule.
    runDetached([](QWidget *ctx, bool w, LoginPage *p) -> QCoro::Task<void> {
        co_await openScreen(ctx, w, p);
    }(context, wide, page));
    return page;
}

// Searches the whole widget tree below `in`. A name that is not found is passed over silently, so
// after a field is renamed the scene still opens, with that field left unfilled.
void setField(QWidget *in, const char *name, const QString &text)
{
    if (auto *field = in->findChild<OutlinedField *>(QString::fromLatin1(name)))
        field->lineEdit()->setText(text);
}

SettingsPage *openSettings(QWidget *context, bool wide, bool loggedIn)
{
    SettingsPage::Args args;
    args.themeText = QStringLiteral("system");
    args.session = keep(gallerySession(loggedIn));
    // A fixed text, so the picture does not change from build to build.
    args.version = QStringLiteral("1.4.2 (build 318)");
    // The page's dialog form and the way `openScreen` shows it follow the same `wide` flag and
    // must agree.
    args.asDialog = wide;
    auto *page = new SettingsPage(args);
    runDetached([](QWidget *ctx, bool w, SettingsPage *p) -> QCoro::Task<void> {
        co_await openScreen(ctx, w, p);
    }(context, wide, page));
    return page;
}

// A pipeline with a number, a text and a date variable.
Pipeline sharedSample()
{
    // The variable ids matter beyond this function: the share settings scene uses them as keys for
    // its preset values, so the two have to be changed together.
    Pipeline p;
    p.id = QStringLiteral("pOrd01");
    p.uid = QStringLiteral("k3Lm9QzT");
    p.name = QStringLiteral("Monthly sales report");
    p.input.variables = {
        ColumnDefinition(QStringLiteral("Discount rate"), ColumnType::number, QStringLiteral("vDisc1")),
        ColumnDefinition(QStringLiteral("Region"), ColumnType::text, QStringLiteral("vRegi1")),
        ColumnDefinition(QStringLiteral("Report date"), ColumnType::date, QStringLiteral("vDate1"))};
    return p;
}

// Starts a dialog without waiting for it and drops its result. The builder and the options are
// moved into the coroutine's parameters, so they stay alive while the dialog is open, after the
// calling scene has returned.
void showDetached(DialogBuilder builder, QWidget *context, bool wide, AppDialogOptions options)
{
    runDetached([](DialogBuilder b, QWidget *c, bool w, AppDialogOptions o) -> QCoro::Task<void> {
        co_await showAppDialog(std::move(b), c, w, std::move(o));
    }(std::move(builder), context, wide, std::move(options)));
}

// Answers the shared pipeline from memory (or never, or with a failure), so no request is sent.
class PictureStore : public PipelineStore {
public:
    enum class Mode { answer, never, fail };
    explicit PictureStore(Mode mode, SharedPipeline shared = {}) : m_mode(mode), m_shared(std::move(shared)) { }
    // Apart from `loadSharedPipeline`, the methods answer at once with an empty value or false and
    // store nothing. A screen that saves through this store is told that it did not work.
    QCoro::Task<QList<Pipeline>> listPipelines(QObject *) override { co_return {}; }
    QCoro::Task<QString> createPipeline(QObject *, Pipeline) override { co_return QString(); }
    QCoro::Task<bool> updatePipeline(QObject *, Pipeline) override { co_return false; }
    QCoro::Task<bool> deletePipeline(QObject *, QString) override { co_return false; }
    QCoro::Task<RuntimeRecord> loadRuntime(QObject *, QString) override { co_return RuntimeRecord(); }
    QCoro::Task<bool> saveRuntime(QObject *, QString, RuntimeRecord) override { co_return false; }
    QCoro::Task<SharedPipeline> loadSharedPipeline(QObject *, QString) override
    {
        // The exception is kept in the task and thrown again where the page awaits it, so the page
        // takes its failure path as it would with a real store.
        if (m_mode == Mode::fail)
            throw StoreError(QStringLiteral("The shared pipeline \"k3Lm9QzT\" was not found (404)."));
        // "Never" is one hour, far longer than a picture needs. A scene left open that long would
        // go on below and receive the pipeline.
        if (m_mode == Mode::never)
            co_await QCoro::sleepFor(std::chrono::hours(1));
        // A copy: co_return of a member would move it out, and the next load would find it empty.
        SharedPipeline shared = m_shared;
        co_return shared;
    }
    QCoro::Task<QString> createShareCode(QObject *, QString) override { co_return QString(); }
    QCoro::Task<bool> redeemShareCode(QObject *, QString) override { co_return false; }
    QCoro::Task<ShareSettings> loadShareSettings(QObject *, QString) override { co_return ShareSettings(); }
    QCoro::Task<bool> saveShareSettings(QObject *, QString, ShareSettings) override { co_return false; }

private:
    Mode m_mode;
    SharedPipeline m_shared;
};

// The flag changes the name and nothing else: the variables are the same in both forms, and no
// column with AI is added.
SharedPipeline pictureShared(bool aiColumn)
{
    SharedPipeline shared;
    shared.detail = sharedSample();
    shared.detail.description = QStringLiteral("Sums the month's orders per region and product line, applies the "
                                               "discount rate and writes one sheet per region with the ten best "
                                               "selling products.");
    if (aiColumn)
        shared.detail.name = QStringLiteral("Product descriptions with AI");
    // Sharing and cloning are switched on; the remaining share settings keep their defaults.
    shared.share.enable = true;
    shared.share.canClone = true;
    return shared;
}

// The page goes straight onto the navigator as a route of its own, so these scenes do not depend
// on the wide flag.
void openShared(Navigator *nav, PictureStore::Mode mode, bool aiColumn = false)
{
    auto session = keep(gallerySession());
    // The store is replaced before the page is created, so a load the page starts on its own
    // already goes to the picture store and not to the closed port.
    session->store = std::make_shared<PictureStore>(mode, pictureShared(aiColumn));
    SharedPipelinePage::Args args;
    args.session = session;
    args.shareCode = QStringLiteral("k3Lm9QzT");
    nav->push(new SharedPipelinePage(args), RouteSpec{});
}

// The session is marked as logged in so that the entries for such a user appear. The card gets its
// own copy of the sample pipeline, so changes made through one card do not reach another scene.
PipelineCard sampleCard(bool wide)
{
    PipelineCard card;
    card.session = keep(gallerySession(true));
    card.pipeline = std::make_shared<Pipeline>(sharedSample());
    card.asDialog = wide;
    card.isValid = true;
    return card;
}

} // namespace

// Pairs a scene's name with the function that builds it. The function gets the navigator, a widget
// to open screens and dialogs from, and the wide flag; scenes that need a full page push it on the
// navigator instead. The lambdas capture nothing, so the list can be copied and run later, and
// what must outlive a scene function is kept by `keep`, by a static or by a coroutine's
// parameters.
std::vector<std::pair<QString, GalleryScene>> accountGalleryScenes()
{
    return {
        {QStringLiteral("login"),
         [](Navigator *, QWidget *context, bool wide) {
             LoginPage *page = openLogin(context, wide);
             setField(page, "login_username", QStringLiteral("ada.lovelace@example.com"));
         }},
        {QStringLiteral("login-error"),
         [](Navigator *, QWidget *context, bool wide) {
             LoginPage *page = openLogin(context, wide);
             setField(page, "login_username", QStringLiteral("ada.lovelace@example.com"));
             setField(page, "login_password", QStringLiteral("not-the-password"));
             // No login is attempted; the message is passed in directly. The dialog is opened from
             // the login page, so that page has to be opened first.
             runDetached(showErrorDialog(page,
                                         QStringLiteral("The provided credentials are invalid, check for "
                                                        "spelling mistakes in your password or username, email "
                                                        "address, or phone number.")));
         }},
        {QStringLiteral("login-401"),
         [](Navigator *nav, QWidget *, bool wide) {
             // Here the login page is a route on the navigator instead of a screen opened from
             // `context`, and it is made closable.
             auto *page = new LoginPage(keep(gallerySession()), wide);
             page->setClosable(true);
             nav->push(page, RouteSpec{});
         }},
        {QStringLiteral("signup"),
         [](Navigator *, QWidget *context, bool wide) {
             auto *page = new SignUpPage(keep(gallerySession()), wide);
             // Fields can be filled before the page is shown, because they are found as child
             // widgets of the page.
             setField(page, "sign_up_email", QStringLiteral("grace@example.com"));
             runDetached([](QWidget *ctx, bool w, SignUpPage *p) -> QCoro::Task<void> {
                 co_await openScreen(ctx, w, p);
             }(context, wide, page));
         }},
        {QStringLiteral("signup-errors"),
         [](Navigator *, QWidget *context, bool wide) {
             auto *page = new SignUpPage(keep(gallerySession()), wide);
             setField(page, "sign_up_email", QStringLiteral("grace@"));
             setField(page, "sign_up_password", QStringLiteral("short"));
             setField(page, "sign_up_repeat_password", QStringLiteral("shorter"));
             // Nobody presses the sign-up button in a picture, so validation is started by hand.
             // It must follow the three fields: it checks the texts they hold at that moment, an
             // address without a domain and two passwords that differ ("short" and "shorter").
             page->form()->validate();
             runDetached([](QWidget *ctx, bool w, SignUpPage *p) -> QCoro::Task<void> {
                 co_await openScreen(ctx, w, p);
             }(context, wide, page));
         }},
        {QStringLiteral("verification"),
         [](Navigator *nav, QWidget *context, bool) {
             auto session = keep(gallerySession());
             runDetached(showVerificationDialog(context, QStringLiteral("flow"), session, session->identityClient,
                                                QStringLiteral("token"), QStringLiteral("grace@example.com")));
             // The dialog is looked up right after the task is started, so it is found only if it
             // is created before the task first suspends. Otherwise this block is skipped and the
             // dialog keeps its starting state.
             if (auto *dialog = nav->findChild<VerificationCodeDialog *>()) {
                 // With the timer stopped, the countdown moves by the 17 calls below and not by
                 // the clock, so the picture shows the same number however long it takes to draw.
                 dialog->countdownTimer()->stop();
                 for (int i = 0; i < 17; ++i)
                     dialog->tick();
                 dialog->findChild<CodeField *>()->setText(QStringLiteral("4071"));
             }
         }},
        {QStringLiteral("settings"),
         [](Navigator *, QWidget *context, bool wide) { openSettings(context, wide, false); }},
        {QStringLiteral("settings-account"),
         [](Navigator *, QWidget *context, bool wide) { openSettings(context, wide, true); }},
        {QStringLiteral("delete-confirm"),
         [](Navigator *, QWidget *context, bool wide) {
             SettingsPage *page = openSettings(context, wide, true);
             // The confirmation is opened from the settings page, which must exist first. Nothing
             // in this scene confirms it, so it stays open for the picture.
             runDetached(deleteAccountWithConfirm(page, keep(gallerySession(true)), {}));
         }},
        {QStringLiteral("share-sheet"),
         [](Navigator *, QWidget *context, bool wide) { runDetached(showShareSheet(sampleCard(wide), context)); }},
        {QStringLiteral("share-code"),
         [](Navigator *, QWidget *context, bool) {
             // The code shown is a fixed text, so no store is asked to create one. The dialog is
             // opened in its wide form whatever the gallery's flag says.
             AppDialogOptions options;
             options.showActions = false;
             options.fillHeight = false;
             showDetached([](QWidget *, const Rebuild &) { return shareCodeContent(QStringLiteral("x7k2p")); }, context,
                          true, options);
         }},
        {QStringLiteral("share-settings"),
         [](Navigator *, QWidget *context, bool wide) {
             // Static because the dialog's builder uses it after this function has returned, and a
             // lambda without captures can still name it. It is reset on the next line, so opening
             // the scene again starts from the same values and not from what the last form left in
             // it.
             static ShareSettings settings;
             settings = ShareSettings();
             settings.enable = true;
             settings.inputType = ShareInputType::emptyFix;
             settings.rowCount = 250;
             // The keys are the variable ids of `sharedSample`, and the values are strings
             // whatever the column's type: the number is "0.15" and the date is given as a
             // formula.
             settings.variables = Json::object();
             settings.variables["vDisc1"] = "0.15";
             settings.variables["vRegi1"] = "North & East";
             settings.variables["vDate1"] = "DATEADD(TODAY(), -1, \"month\")";
             AppDialogOptions options;
             options.width = 500;
             options.fullHeightSheet = true;
             options.sheetHandle = true;
             showDetached(
                 [](QWidget *, const Rebuild &) {
                     auto *scroll = new QScrollArea;
                     scroll->setFrameShape(QFrame::NoFrame);
                     // The form takes the width of the scroll area, and with the horizontal bar
                     // off, whatever does not fit in height is reached by scrolling down.
                     scroll->setWidgetResizable(true);
                     scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                     // The scroll area takes ownership of the form, so the two are deleted
                     // together.
                     scroll->setWidget(new ShareSettingsForm(settings, sharedSample()));
                     scroll->setMinimumHeight(520);
                     return scroll;
                 },
                 context, wide, options);
         }},
        {QStringLiteral("shared-loading"),
         [](Navigator *nav, QWidget *, bool) { openShared(nav, PictureStore::Mode::never); }},
        {QStringLiteral("shared"),
         [](Navigator *nav, QWidget *, bool) { openShared(nav, PictureStore::Mode::answer); }},
        {QStringLiteral("shared-failed"),
         [](Navigator *nav, QWidget *, bool) { openShared(nav, PictureStore::Mode::fail); }},
        {QStringLiteral("shared-login-needed"),
         [](Navigator *nav, QWidget *, bool) {
             openShared(nav, PictureStore::Mode::answer, true);
             // Runs the event loop for 60 ms so that the shared page can load its pipeline and be
             // laid out before the dialog covers it. `processEvents` returns as soon as nothing is
             // pending, hence the loop on the clock.
             QElapsedTimer t;
             t.start();
             while (t.elapsed() < 60)
                 QCoreApplication::processEvents();
             runDetached([](Navigator *n) -> QCoro::Task<void> {
                 AppDialogOptions options;
                 // The dialog's own action row is off because the content below brings its own row
                 // with Close, pushed to the right by the stretch.
                 options.showActions = false;
                 options.width = 380;
                 options.fillHeight = false;
                 DialogBuilder builder = [](QWidget *, const Rebuild &) {
                     auto *box = new QWidget;
                     auto *column = new QVBoxLayout(box);
                     column->setContentsMargins(0, 0, 0, 0);
                     auto *title = new QLabel(QStringLiteral("Please Log in"), box);
                     title->setProperty("textStyle", QStringLiteral("title"));
                     column->addWidget(title);
                     column->addWidget(new QLabel(
                         QStringLiteral("This pipeline contains AI autofill, please log in or sign up."), box));
                     auto *row = new QHBoxLayout;
                     row->addStretch(1);
                     row->addWidget(makeButton(QStringLiteral("Close"), ButtonVariant::Text, box));
                     column->addLayout(row);
                     return box;
                 };
                 // The shared page pushed above is the top route by now, so the dialog opens over
                 // its content. The navigator comes in as a parameter, which keeps the pointer in
                 // the coroutine's frame.
                 co_await showAppDialog(std::move(builder), n->topRoute()->content(), true, options);
             }(nav));
         }},
        {QStringLiteral("sample-gallery"),
         [](Navigator *, QWidget *context, bool wide) {
             auto *page = new SampleGalleryPage(wide, keep(gallerySession()), {}, {});
             runDetached([](QWidget *ctx, bool w, SampleGalleryPage *p) -> QCoro::Task<void> {
                 co_await openScreen(ctx, w, p);
             }(context, wide, page));
         }},
        {QStringLiteral("sample-gallery-demo"),
         [](Navigator *, QWidget *context, bool wide) {
             // Logged in, so the demo keeps this session's store; it fails, so the page shows the
             // demo's embedded document.
             auto session = keep(gallerySession(true));
             // Set before the page is created, since the page is given this session.
             session->store = std::make_shared<PictureStore>(PictureStore::Mode::fail);
             auto *page = new SampleGalleryPage(wide, session, {}, {});
             runDetached([](QWidget *ctx, bool w, SampleGalleryPage *p) -> QCoro::Task<void> {
                 co_await openScreen(ctx, w, p);
             }(context, wide, page));
             // Called after the gallery page has been opened, so that the demo appears on top of
             // it. It takes the third built-in demo by position: the list must hold at least
             // three, and reordering it changes the picture.
             page->openDemo(page, builtInDemos()[2]);
         }},
        {QStringLiteral("tutorial"),
         [](Navigator *nav, QWidget *, bool) {
             nav->push(new BeginnerTutorialPage(beginnerTutorialMarkdown(), {}), RouteSpec{});
         }},
    };
}

} // namespace qv::dev
