// Gallery and `show` scenes of a column's value source: the panel for every kind, and the HTTP
// request and AI prompt pages opened from it, with their dialogs and test panels.
#include "gallery_value_source_scenes.h"
#include "gallery_events.h"

#include "loopback_http_server.h"

#include "core/model/value_source.h"
#include "platform/channel/detached_task.h"
#include "runtime/ui/autofill_test_panel.h"
#include "runtime/ui/image_generation_editor_page.h"
#include "runtime/ui/image_test_panel.h"
#include "runtime/ui/text_generation_editor_page.h"
#include "runtime/ui/value_source_panel_parts.h"
#include "runtime/ui/webhook_config_page.h"
#include "runtime/ui/webhook_test_panel.h"
#include "services/ai_service.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/http_transport.h"
#include "services/retrying_http_client.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/loading_overlay.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::dev {

namespace {

// Members are destroyed in reverse order, so the session, whose API client talks to the server's
// address, goes before the server does.
struct SceneServices {
    std::unique_ptr<LoopbackHttpServer> server;
    std::shared_ptr<AppSession> session;
};

// Both members are null until prepareValueSourceScenes fills them. The static keeps them for the
// rest of the process, which the raw session pointer handed out by valueSourceSchema depends on.
SceneServices &services()
{
    static SceneServices s;
    return s;
}

// Empty until the server exists. The port is known only at run time, so scenes that need this
// address call it from their column builder, not when the scene list is made.
QString serverUrl()
{
    return services().server ? services().server->url() : QString();
}

// The handler for each loopback request. `path` is the raw request target with any query string,
// so "/orders?page=2" still matches the "/orders" prefix, while the exact comparisons match only
// without a query. What no branch takes, such as a GET of /v1/autofill, ends in the 404.
LoopbackReply answer(const QByteArray &method, const QString &path, const QByteArray &)
{
    // This has to come before the "/orders" prefix test, which would otherwise answer it with the
    // JSON list. The webhook-test scene requests this page with `strip` set, hence the tags, style
    // and script in the body.
    if (path == u"/orders/404")
        return {404, "text/html; charset=utf-8",
                "<html><head><title>Not found</title><style>body { color: grey; }</style></head><body>\n"
                "<h1>Order not found</h1>\n<p>No order matches <b>Ada Lovelace</b> in Norway.</p>\n"
                "<script>if (window.innerWidth > 600) { track('missing'); }</script>\n</body></html>\n"};
    if (path.startsWith(u"/orders"))
        return {200, "application/json", "[{\"id\": 1, \"status\": \"shipped\"}, {\"id\": 2, \"status\": \"open\"}]"};
    if (method == "POST" && path == u"/v1/autofill")
        return {200, "application/json",
                "{\"results\": [\"Dear Ada Lovelace, thank you for your order from Norway! We hope the tea set "
                "brings you many calm mornings. Warm regards, the Quorvellan team\"]}"};
    // The reply points back at this same server, so a client that follows the URL lands in the
    // next branch. It is built per request because the port differs from run to run.
    if (method == "POST" && path == u"/v1/imagen")
        return {200, "application/json", ("{\"url\": \"" + serverUrl() + "/u1.jpg\"}").toUtf8()};
    // The path ends in .jpg but the bytes are PNG, as the content type says.
    if (path == u"/u1.jpg")
        return {200, "image/png", sampleImagePng(768, 768)};
    if (path.startsWith(u"/u/samples/"))
        return {200, "image/png", sampleImagePng(256, 256)};
    return {404, "text/plain", "not found"};
}

ColumnDefinition column(const char *name, ColumnType type, const char *id, const QString &value = {})
{
    ColumnDefinition c(QString::fromUtf8(name), type, QString::fromUtf8(id));
    c.value = value;
    return c;
}

ColumnDefinition textColumn()
{
    return column("Greeting", ColumnType::text, "a1", QStringLiteral("Thank you for your order"));
}

// "c1" and "c2" in the body are column ids from valueSourceSchema (Customer and Country). Renaming
// ids there means changing the placeholders here and in the prompts below.
ColumnDefinition webhookColumn()
{
    ColumnDefinition c = column("Order status", ColumnType::text, "a1");
    WebhookConfig w = defaultWebhookConfig();
    w.method = WebhookMethod::post;
    w.url = QStringLiteral("https://orders.example.com/v1/lookup");
    w.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer 3f9a1c0d2e")},
                 {QStringLiteral("X-Request-Source"), QStringLiteral("quorvellan-pipeline")}};
    w.body = QStringLiteral("{\n  \"customer\": \"{::COLUMN:c1}\",\n  \"country\": \"{::COLUMN:c2}\"\n}");
    w.valueType = WebhookValueType::jsonPath;
    // Applied to an array like the one served under /orders, this path selects the id of each
    // element: 1 and 2.
    w.jsonPath = QStringLiteral("$[*].id");
    c.webhook = w;
    return c;
}

// Everything but the URL and `strip` keeps the value from defaultWebhookConfig.
ColumnDefinition webhookColumnWith(const QString &url)
{
    ColumnDefinition c = column("Order page", ColumnType::text, "a1");
    WebhookConfig w = defaultWebhookConfig();
    w.url = url;
    w.strip = true;
    c.webhook = w;
    return c;
}

ColumnDefinition aiTextColumn(const QString &prompt, bool saveContext = true)
{
    ColumnDefinition c = column("Thank-you note", ColumnType::text, "a1");
    TextGenerationConfig t;
    t.prompt = prompt;
    t.saveContext = saveContext;
    c.autofill = t;
    return c;
}

ColumnDefinition plainPromptColumn()
{
    return aiTextColumn(QStringLiteral("Write a short thank-you note to {::COLUMN:c1}, who ordered for "
                                       "{::COLUMN:c3} EUR from {::COLUMN:c2}. Keep it under {::VAR:v1} words."));
}

// Both halves of the prompt read c2, the Country column, and the key marker names the same id.
// This is the one text column here built with saveContext off.
ColumnDefinition contextPromptColumn()
{
    return aiTextColumn(
        QStringLiteral("[FIRST][KEY::c2]Suggest a dish from {::COLUMN:c2} for a dinner party."
                       "[END]Suggest another dish from {::COLUMN:c2}, different from the earlier ones."),
        false);
}

// The default argument is why the scene list wraps this in a lambda: a plain function pointer
// loses its defaults and could not be stored as a builder without parameters.
ColumnDefinition imageColumn(bool negative = true)
{
    ColumnDefinition c = column("Postcard", ColumnType::text, "a1");
    ImageGenerationConfig i;
    i.prompt = QStringLiteral("A watercolour postcard of a harbour town in {::COLUMN:c2} at sunset, with the name "
                              "{::COLUMN:c1} written in the sky.");
    if (negative)
        i.negativePrompt = QStringLiteral("blurry, watermark, extra text");
    c.imagen = i;
    return c;
}

// Stands in for a click on the summary field whose object name is `key`. Without such a field
// nothing is emitted and no page opens, which callers notice when topPage returns null. Events are
// pumped afterwards so that the opened page can settle before it is looked up.
void activate(ValueSourceHost *host, const char *key)
{
    if (auto *field = host->panel()->findChild<SummaryField *>(QString::fromLatin1(key)))
        emit field->activated();
    pumpEvents(40);
}

// The route's content may be the page itself or a widget wrapping it, so the cast is tried before
// the search among its children. Returns null when there is no navigator, no route or no page of
// this type on top; a page of another type is never returned.
template <typename Page>
Page *topPage(ValueSourceHost *host)
{
    Navigator *nav = Navigator::of(host);
    QWidget *content = nav && nav->topRoute() ? nav->topRoute()->content() : nullptr;
    if (auto *page = qobject_cast<Page *>(content))
        return page;
    return content ? content->findChild<Page *>() : nullptr;
}

// Tab indexes start at 0, so 1 is the second tab. A null scaffold or tab controller leaves the tab
// as it is.
void secondTab(TabbedPageScaffold *scaffold)
{
    if (scaffold && scaffold->tabController())
        scaffold->tabController()->setIndex(1);
    pumpEvents(30);
}

// Opens the request page on "Test" and waits for one test's answer.
void runWebhookTestScene(ValueSourceHost *host)
{
    activate(host, "webhook_input_text_field");
    if (auto *page = topPage<WebhookConfigPage>(host)) {
        secondTab(page->scaffold());
        // Closing the page while events are pumped can delete the panel, so the wait holds it
        // weakly and also ends once it is gone.
        QPointer<WebhookTestPanel> panel = page->testPanel();
        runDetached(panel->runTest());
        // The loopback server answers on this same thread's event loop. Waiting has to process
        // events, since a blocking wait would keep the request from being served.
        pumpEvents(3000, [panel] { return !panel || !panel->isRunning(); });
    }
}

} // namespace

// Builds the fixed frame once and leaves the panel to rebuild(), which must come last because it
// needs m_holder and m_slot. Wide layout turns the scaffold into a dialog.
ValueSourceHost::ValueSourceHost(ColumnDefinition column, SchemaContext schema,
                                 std::function<void(const ColumnDefinition &)> onSave)
    : m_column(std::make_shared<ColumnDefinition>(std::move(column))), m_schema(std::move(schema))
{
    m_holder = new QWidget;
    auto *layout = new QVBoxLayout(m_holder);
    layout->setContentsMargins(12, 8, 12, 8);
    // Written once and outside m_slot, so a rebuild leaves it untouched.
    layout->addWidget(styledLabel(QStringLiteral("Value type: %1").arg(inputTypeLabel(valueSourceKind(*m_column))),
                                  "label", m_holder));
    layout->addSpacing(12);
    // A layout of its own for the panel lets rebuild() swap the panel without disturbing its place
    // between the label and the stretch.
    m_slot = new QVBoxLayout;
    m_slot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_slot);
    layout->addStretch(1);
    TabbedPageScaffold::Fields f;
    f.asDialog = m_schema.wideLayout;
    f.title = m_column->name;
    f.body = m_holder;
    f.dialogWidth = 600;
    f.dialogMaxHeight = 520;
    // Save shares the column object instead of capturing `this`. Since edits go into that same
    // object, it hands back their latest state.
    std::shared_ptr<ColumnDefinition> edited = m_column;
    f.onSave = [edited, onSave](QWidget *) -> QCoro::Task<void> {
        // An empty std::function would throw when called, and scenes opened from the gallery pass
        // none. The coroutine never suspends, so its captures are not used after the call has
        // returned.
        if (onSave)
            onSave(*edited);
        co_return;
    };
    auto *scaffold = new TabbedPageScaffold(f, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);
    if (m_schema.wideLayout)
        setProperty("qvOwnDialogFrame", true);
    rebuild();
}

// Replaces the panel with a new one for the column's current state. The kind is worked out again
// each time, so an edit that changes it brings up the panel of the new kind. A pointer taken from
// panel() earlier must not be kept across this call.
void ValueSourceHost::rebuild()
{
    if (m_panel) {
        // Deletion waits for the event loop, so the old panel is still in the layout when the new
        // one is added. Hiding it first keeps the two from showing together.
        m_panel->hide();
        m_panel->deleteLater();
    }
    QPointer<ValueSourceHost> self(this);
    m_panel = buildValueSourcePanel(
        valueSourceKind(*m_column), m_schema, *m_column,
        [self](std::function<void()> action) {
            // The panel's callback may arrive after the host is gone; the action is then dropped,
            // as there is no column left to edit.
            if (!self)
                return;
            action();
            // Queued because the call comes from within the panel: replacing it at once would pull
            // it away under its own running handler. The rebuild therefore happens only after
            // control returns to the event loop.
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->rebuild();
                },
                Qt::QueuedConnection);
        },
        m_holder);
    m_slot->addWidget(m_panel);
}

void prepareValueSourceScenes()
{
    SceneServices &s = services();
    // The server doubles as the "already prepared" mark, so repeated calls do nothing.
    if (s.server)
        return;
    s.server = std::make_unique<LoopbackHttpServer>(answer);
    // A value set by the caller wins; only an unset or empty variable is pointed at the loopback
    // server.
    if (qEnvironmentVariableIsEmpty("QV_IMAGE_URL"))
        qputenv("QV_IMAGE_URL", s.server->url().toUtf8());
    auto api = ApiClient::create(s.server->url(), RetryingHttpClient(std::make_shared<NetworkTransport>()));
    s.session =
        createAppSession(nullptr, std::make_shared<AiService>(api), nullptr, nullptr, api, nullptr, nullptr, nullptr);
    // Set directly, with no login request, so the scenes start as a signed-in user. Only the AI
    // service and the API client are real; the other services are null.
    s.session->isLoggedIn = true;
}

// The session pointer is null unless prepareValueSourceScenes ran first. The ids c1 to c4 and v1
// are what the placeholders in the scene columns refer to.
SchemaContext valueSourceSchema(bool wide)
{
    SchemaContext schema;
    schema.columns = {column("Customer", ColumnType::text, "c1"), column("Country", ColumnType::text, "c2"),
                      column("Order total", ColumnType::number, "c3"), column("Ordered on", ColumnType::date, "c4")};
    schema.variables = {column("Word limit", ColumnType::number, "v1")};
    schema.session = services().session.get();
    schema.wideLayout = wide;
    return schema;
}

// Built on first use and const afterwards, so pointers to its elements stay valid;
// valueSourceGalleryScenes relies on that. The builders run only when a scene is opened, after the
// server has its port.
const std::vector<ValueSourceScene> &valueSourceScenes()
{
    static const std::vector<ValueSourceScene> scenes{
        {QStringLiteral("value-source-text"), textColumn, {}},
        {QStringLiteral("value-source-number"),
         [] { return column("Shipping fee", ColumnType::number, "a1", QStringLiteral("4.95")); },
         {}},
        {QStringLiteral("value-source-date"),
         [] { return column("Follow-up on", ColumnType::date, "a1", QStringLiteral("TODAY()")); },
         {}},
        {QStringLiteral("value-source-formula"),
         [] {
             ColumnDefinition c = column("Label", ColumnType::text, "a1",
                                         QStringLiteral("=CONCAT(COLUMN(\"c1\"), \" from \", COLUMN(\"c2\"))"));
             c.formula = true;
             return c;
         },
         {}},
        {QStringLiteral("value-source-api"), webhookColumn, {}},
        {QStringLiteral("value-source-ai-text"), plainPromptColumn, {}},
        {QStringLiteral("value-source-ai-image"), [] { return imageColumn(); }, {}},
        {QStringLiteral("context-details"), plainPromptColumn,
         [](ValueSourceHost *host) {
             // Emitting the label's link signal takes the same route as a click on its "details"
             // link.
             if (auto *help = host->panel()->findChild<QLabel *>(QStringLiteral("context_help")))
                 emit help->linkActivated(QStringLiteral("details"));
         }},
        {QStringLiteral("webhook-config"), webhookColumn,
         [](ValueSourceHost *host) { activate(host, "webhook_input_text_field"); }},
        {QStringLiteral("webhook-header"), webhookColumn,
         [](ValueSourceHost *host) {
             activate(host, "webhook_input_text_field");
             // The task is started detached so that the scene function can return while the task
             // is still pending.
             if (auto *page = topPage<WebhookConfigPage>(host))
                 runDetached(page->editor()->addHeader());
         }},
        {QStringLiteral("webhook-test"), [] { return webhookColumnWith(serverUrl() + QStringLiteral("/orders/404")); },
         runWebhookTestScene},
        {QStringLiteral("webhook-test-failed"), [] { return webhookColumnWith(QStringLiteral("http://127.0.0.1:9/")); },
         runWebhookTestScene},
        {QStringLiteral("image-prompt"), [] { return imageColumn(); },
         [](ValueSourceHost *host) { activate(host, "ai_input_text_field"); }},
        {QStringLiteral("image-test"), [] { return imageColumn(); },
         [](ValueSourceHost *host) {
             activate(host, "ai_input_text_field");
             if (auto *page = topPage<ImageGenerationEditorPage>(host)) {
                 secondTab(page->scaffold());
                 // The page is tracked weakly for the same reason as in runWebhookTestScene: it
                 // may close before the image arrives.
                 QPointer<ImageGenerationEditorPage> p(page);
                 runDetached(page->testPanel()->run());
                 pumpEvents(4000, [p] { return !p || !p->isLoading(); });
             }
         }},
        {QStringLiteral("image-size"), [] { return imageColumn(); },
         [](ValueSourceHost *host) {
             activate(host, "ai_input_text_field");
             if (auto *page = topPage<ImageGenerationEditorPage>(host)) {
                 secondTab(page->scaffold());
                 runDetached(page->testPanel()->chooseSize());
             }
         }},
        {QStringLiteral("image-pro-info"), [] { return imageColumn(); },
         [](ValueSourceHost *host) {
             activate(host, "ai_input_text_field");
             if (auto *page = topPage<ImageGenerationEditorPage>(host)) {
                 secondTab(page->scaffold());
                 runDetached(page->testPanel()->showProInfo());
                 // No condition is given here, unlike in the waits for a test result.
                 pumpEvents(1500);
             }
         }},
        {QStringLiteral("text-prompt"), plainPromptColumn,
         [](ValueSourceHost *host) { activate(host, "ai_input_text_field"); }},
        {QStringLiteral("text-prompt-context"), contextPromptColumn,
         [](ValueSourceHost *host) { activate(host, "ai_input_text_field"); }},
        {QStringLiteral("text-context-help"), contextPromptColumn,
         [](ValueSourceHost *host) {
             activate(host, "ai_input_text_field");
             if (auto *page = topPage<TextGenerationEditorPage>(host))
                 runDetached(page->showHelp());
         }},
        {QStringLiteral("autofill-test"), plainPromptColumn,
         [](ValueSourceHost *host) {
             activate(host, "ai_input_text_field");
             if (auto *page = topPage<TextGenerationEditorPage>(host)) {
                 secondTab(page->scaffold());
                 QPointer<TextGenerationEditorPage> p(page);
                 runDetached(page->testPanel()->run());
                 pumpEvents(3000, [p] { return !p || !p->isLoading(); });
             }
         }},
        {QStringLiteral("autofill-loading"), plainPromptColumn,
         [](ValueSourceHost *host) {
             activate(host, "ai_input_text_field");
             if (auto *page = topPage<TextGenerationEditorPage>(host)) {
                 secondTab(page->scaffold());
                 // Sets the loading state without starting a request, so no reply arrives to end
                 // it and the overlay can be captured.
                 page->setLoading(true);
             }
         }},
    };
    return scenes;
}

// A given `column` replaces the scene's own and is copied, so the caller's object changes only if
// its onSave writes the result back.
ValueSourceHost *openValueSourceScene(const ValueSourceScene &scene, QWidget *context, bool wide,
                                      const ColumnDefinition *column,
                                      std::function<void(const ColumnDefinition &)> onSave,
                                      std::function<void()> onClosed)
{
    auto *host = new ValueSourceHost(column ? *column : scene.column(), valueSourceSchema(wide), std::move(onSave));
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its frame, while captures would vanish with this temporary lambda at the
    // first suspension.
    runDetached([](QWidget *ctx, bool w, QWidget *screen, std::function<void()> closed) -> QCoro::Task<void> {
        auto task = openScreen(ctx, w, screen);
        co_await task;
        if (closed)
            closed();
    }(context, wide, host, std::move(onClosed)));
    // The host has to be on screen before scene.open runs, since the page lookups go through the
    // navigator above it.
    pumpEvents(40);
    if (scene.open)
        scene.open(host);
    return host;
}

std::vector<std::pair<QString, GalleryScene>> valueSourceGalleryScenes()
{
    prepareValueSourceScenes();
    std::vector<std::pair<QString, GalleryScene>> out;
    for (const ValueSourceScene &scene : valueSourceScenes()) {
        // The callback runs long after this loop, so it keeps a pointer to the element in the
        // static list, not to the loop variable.
        const ValueSourceScene *s = &scene;
        out.emplace_back(scene.name, [s](Navigator *, QWidget *context, bool wide) {
            openValueSourceScene(*s, context, wide, nullptr);
        });
    }
    return out;
}

} // namespace qv::dev
