/*
 * Runs the webhook page's test panel against a scripted backend and checks both what was sent and
 * what the panel shows. A test scripts the answers first, opens a page whose URL points at the
 * backend, runs the panel's task to its end and then reads the panel's texts and the backend's
 * recorded requests. The request is put together from the page's configuration, its test values
 * and the body editor, so tests change these between runs to see which one counts.
 */
#include "value_source_fixture.h"

#include "core/formula/editor/column_aware_input.h"
#include "core/model/value_source.h"
#include "runtime/ui/webhook_config_page.h"
#include "runtime/ui/webhook_test_panel.h"

#include <QPlainTextEdit>
#include <QTcpServer>

namespace qv::test {
namespace {

// The style rule and the script hold text of their own, and the script has a bare ">" in it.
// Removing only the tags would leave that text behind; the stripped result must be "Not here!".
const QByteArray kPage = "<html><head><style>p { color: red; }</style></head><body><p>Not <b>here</b></p>"
                         "<script>if (a > b) go();</script>!</body></html>";

class WebhookTestPanelTest : public ValueSourceFixture {
protected:
    WebhookConfigPage *open(WebhookConfig config)
    {
        // No test here saves the page, so the save callback is left empty.
        page = new WebhookConfigPage(std::move(config), schema(), {});
        show(page);
        return page;
    }

    WebhookTestPanel *panel() const { return page->testPanel(); }

    void runTest(int timeoutMs = 5000)
    {
        // The task must end normally even when the request fails, since failures are reported in
        // the panel's box and not thrown.
        ASSERT_NO_THROW(awaitTask(panel()->runTest(), timeoutMs));
        settle();
    }

    WebhookConfig config(const QString &path, WebhookMethod method = WebhookMethod::get) const
    {
        WebhookConfig c = defaultWebhookConfig();
        c.method = method;
        c.url = backend.url() + path;
        return c;
    }

    WebhookConfigPage *page = nullptr;
};

TEST_F(WebhookTestPanelTest, ShowsTheAnswerAsTheConfigurationReadsIt)
{
    // A 404 is still an answer: its status and body are shown like those of a 200, without the
    // failure prefix.
    backend.script("GET", QStringLiteral("/page"), reply(404, kPage, "text/html; charset=utf-8"));
    WebhookConfig c = config(QStringLiteral("/page"));
    c.valueType = WebhookValueType::jsonPath;
    c.jsonPath = QStringLiteral("$[*].id");
    open(c);
    EXPECT_EQ(panel()->statusText(), QStringLiteral("Status Code: "));
    EXPECT_EQ(panel()->boxText(), QString());
    EXPECT_EQ(panel()->jsonPathResult(), QString());

    runTest();
    EXPECT_EQ(panel()->statusText(), QStringLiteral("Status Code: 404"));
    EXPECT_EQ(panel()->boxText(), QString::fromUtf8(kPage));
    // Not JSON: an empty result, no message.
    EXPECT_EQ(panel()->jsonPathResult(), QString());

    page->config().strip = true;
    // rebuild() shows the answer already held under the changed setting. The request count below
    // stays at one, so nothing is sent again.
    panel()->rebuild();
    EXPECT_EQ(panel()->findChild<QPlainTextEdit *>(QStringLiteral("answer_text"))->toPlainText(),
              QStringLiteral("Not here!"));
    EXPECT_EQ(backend.requests("GET", QStringLiteral("/page")).size(), 1);
}

TEST_F(WebhookTestPanelTest, JsonPathSelectsEveryId)
{
    backend.script("GET", QStringLiteral("/items"), reply(200, R"([{"id": 1}, {"id": 2}])"));
    WebhookConfig c = config(QStringLiteral("/items"));
    c.valueType = WebhookValueType::jsonPath;
    c.jsonPath = QStringLiteral("$[*].id");
    open(c);
    runTest();
    // The two ids are joined by a comma without a blank.
    EXPECT_EQ(panel()->jsonPathResult(), QStringLiteral("1,2"));
}

TEST_F(WebhookTestPanelTest, SendsTheBodyTheEditorShowsWithTestValues)
{
    backend.script("POST", QStringLiteral("/echo"), reply(200, "ok", "text/plain", 2));
    WebhookConfig c = config(QStringLiteral("/echo"), WebhookMethod::post);
    c.body = QStringLiteral("name={::COLUMN:c1}");
    open(c);
    runTest();
    ASSERT_EQ(backend.requests("POST", QStringLiteral("/echo")).size(), 1);
    // No test value has been set by this test, so the reference to c1 is filled with the one
    // already there, "foobar".
    EXPECT_EQ(backend.requests("POST", QStringLiteral("/echo"))[0].body, QByteArray("name=foobar"));

    // Edited but not saved: the test sends what the editor shows, the configuration keeps its body.
    auto *body = page->findChild<ColumnAwareInput *>(QStringLiteral("body_input"));
    ASSERT_TRUE(body);
    body->controller()->setText(body->controller()->text() + QStringLiteral("&x=1"));
    // The new test value replaces "foobar" in the second request, and the text added in the editor
    // follows it: "name=Ada&x=1".
    page->testValues().insert(QStringLiteral("c1"), FormulaValue::text(QStringLiteral("Ada")));
    runTest();
    EXPECT_EQ(backend.requests("POST", QStringLiteral("/echo"))[1].body, QByteArray("name=Ada&x=1"));
    EXPECT_EQ(page->config().body, QStringLiteral("name={::COLUMN:c1}"));
}

TEST_F(WebhookTestPanelTest, AFailureIsShownAndClearsTheEarlierAnswer)
{
    // The answers are used in the order they are scripted: the first run succeeds, the second
    // fails.
    backend.script("GET", QStringLiteral("/slow"), reply(200, "first", "text/plain"));
    backend.script("GET", QStringLiteral("/slow"), reply(0, {}, {}, 1, 0, true));
    WebhookConfig c = config(QStringLiteral("/slow"));
    c.timeout = 200;
    open(c);
    runTest();
    EXPECT_EQ(panel()->boxText(), QStringLiteral("first"));
    runTest();
    EXPECT_TRUE(panel()->boxText().startsWith(WebhookTestPanel::kFailurePrefix)) << panel()->boxText().toStdString();
    // The status is blank again and lastResponse() is empty, so nothing of the first answer can be
    // taken for the result of the second run.
    EXPECT_EQ(panel()->statusText(), QStringLiteral("Status Code: "));
    EXPECT_FALSE(panel()->lastResponse());

    // A scheme other than HTTP and a line break inside the URL must both end as a message in the
    // box, not as an exception.
    for (const QString &url : {QStringLiteral("ftp://127.0.0.1/x"), backend.url() + QStringLiteral("/a\r\nb")}) {
        page->config().url = url;
        runTest();
        EXPECT_TRUE(panel()->boxText().startsWith(WebhookTestPanel::kFailurePrefix)) << url.toStdString();
    }
}

TEST_F(WebhookTestPanelTest, AReferenceWithoutATextValueSendsNothing)
{
    WebhookConfig c = config(QStringLiteral("/echo"), WebhookMethod::post);
    c.body = QStringLiteral("on={::COLUMN:c4}");
    open(c);
    runTest();
    // The message names the column by its title, not by the id c4 used in the body, and the
    // request is given up before anything reaches the backend.
    EXPECT_TRUE(panel()->boxText().contains(QStringLiteral("\"Ordered on\""))) << panel()->boxText().toStdString();
    EXPECT_TRUE(backend.requests("POST", QStringLiteral("/echo")).isEmpty());
}

} // namespace
} // namespace qv::test
