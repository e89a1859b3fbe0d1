// The AI text and image sources through the column fill, the AI service and the REST client, against
// the loopback backend.
#include "runtime/sources/ai_fill_sources.h"

#include "runtime/column_fill.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/stage_progress.h"
#include "services/ai_service.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/run_table.h"
#include "support/services/fake_backend.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::FakeJson;
using test::T;

// Holds what the tests share: a loopback backend, a client pointed at it and a session around
// both. The order of the members matters, since api is built from backend.url() and session from
// api. Destruction runs the other way, so the backend goes after the two objects that talk to it.
struct AiFillTest : testing::Test {
    test::FakeBackend backend;
    std::shared_ptr<ApiClient> api =
        ApiClient::create(backend.url(), RetryingHttpClient(std::make_shared<NetworkTransport>()));
    // The session gets the AI service and the REST client, and null for the other services. A test
    // that comes to need another service has to pass one in here.
    std::shared_ptr<AppSession> session =
        createAppSession(nullptr, std::make_shared<AiService>(api), nullptr, nullptr, api, nullptr, nullptr, nullptr);
    QObject view;
    CancelToken cancel;

    // The sources are installed outside the fixture object, so TearDown puts an empty set in their
    // place. Without that, a later test in the same process would start with whatever this one
    // left behind.
    void SetUp() override { installAiFillSources(); }
    void TearDown() override { setAiFillSources({}); }

    // The two columns take the indexes 0 and 1, so the first column a test fills has index 2 in
    // columnTexts. The state keeps a plain pointer to the session, which the fixture keeps alive
    // for the whole test.
    RunState table(std::initializer_list<std::vector<FormulaValue>> rows)
    {
        RunState state = test::runTable({{"artist", ColumnType::text}, {"song", ColumnType::text}}, rows);
        state.session = session.get();
        return state;
    }

    // The id serves as the column's name too. With saveContext set, the fill keeps its prompt and
    // answer with the row for columns filled later.
    static ColumnDefinition textColumn(const char *id, const char *prompt, bool saveContext = false)
    {
        ColumnDefinition c(QString::fromUtf8(id), ColumnType::text, QString::fromUtf8(id));
        TextGenerationConfig config;
        config.prompt = QString::fromUtf8(prompt);
        config.saveContext = saveContext;
        c.autofill = config;
        return c;
    }

    // Runs one fill to its end and lets what the task throws reach the caller, which the
    // EXPECT_THROW checks rely on. With isNew false, the answers go into a column the table
    // already has.
    void fill(const ColumnDefinition &c, RunState &state, bool isNew = true)
    {
        RunContext context(&view, cancel);
        StageProgress progress;
        test::awaitTask(fillColumn(c, context, isNew, state, progress), 15000);
    }

    // Gives the text requests in the order they were logged, so an index in the result is the
    // position of the request. Image requests go to another path and are not among them.
    QList<FakeJson> autofillBodies() const
    {
        QList<FakeJson> out;
        for (const test::LoggedRequest &r : backend.requests("POST", "/v1/autofill"))
            out.append(r.json());
        return out;
    }
};

TEST_F(AiFillTest, APlainPromptSendsChunksOfFiveWithEachRowsContext)
{
    // Seven rows do not fit one chunk of five, so the requests hold rows s1 to s5 and then s6 and
    // s7. A count that is no multiple of five also covers the short last chunk.
    RunState state = table({});
    for (int i = 1; i <= 7; ++i)
        state.rows.appendRow(std::vector<FormulaValue>{T("a"), FormulaValue::text(QStringLiteral("s%1").arg(i))});
    fill(textColumn("c", "Describe {::COLUMN:song}"), state);

    const QList<FakeJson> bodies = autofillBodies();
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[0]["inputs"].size(), 5u);
    EXPECT_EQ(bodies[1]["inputs"].size(), 2u);
    // The wire form, keys in their order.
    EXPECT_EQ(backend.requests("POST", "/v1/autofill")[1].body,
              R"({"inputs":[{"text":"Describe s6","context":[]},{"text":"Describe s7","context":[]}],)"
              R"("temperature":0.7,"maxOutputTokens":1000})");
    // Row 6 is the second input of the second request. Finding its own answer there shows that a
    // later chunk's results are placed after the rows of the chunks before it.
    EXPECT_EQ(test::columnTexts(state, 2)[6], "answer: Describe s7");
}

TEST_F(AiFillTest, SavedContextTravelsToALaterColumn)
{
    // For the first row, the first fill sends "About one" and stores it with its answer. The
    // second fill then sends "More on a" with that pair as context, although its own prompt does
    // not mention the first column.
    RunState state = table({{T("a"), T("one")}, {T("b"), T("two")}});
    fill(textColumn("first", "About {::COLUMN:song}", true), state);
    fill(textColumn("second", "More on {::COLUMN:artist}"), state);
    const QList<FakeJson> bodies = autofillBodies();
    ASSERT_EQ(bodies.size(), 2);
    // A context entry is a pair of the prompt as sent, with its placeholder already filled, and
    // the answer. Each row brings its own pair: row 1 has "About two" and nothing of row 0.
    EXPECT_EQ(bodies[1]["inputs"][0]["context"], FakeJson::parse(R"([["About one", "answer: About one"]])"));
    EXPECT_EQ(bodies[1]["inputs"][1]["context"], FakeJson::parse(R"([["About two", "answer: About two"]])"));
    EXPECT_TRUE(state.rows.context(0).size() == 1); // the second column does not save
}

TEST_F(AiFillTest, AContextPromptSendsOneRequestPerRowWithItsKeysHistory)
{
    // The key is the artist, so rows 0 and 2 share a history and row 1 has its own. Rows 0 and 1
    // are the first of their keys and get the [FIRST] text, while row 2 gets the text after [END]
    // with row 0's pair. The rows cannot share a request, because row 2 needs the answer to row 0.
    RunState state = table({{T("A"), T("x")}, {T("B"), T("y")}, {T("A"), T("z")}});
    fill(textColumn("c", "[FIRST][KEY::artist]Start {::COLUMN:song}[END]Go on {::COLUMN:song}"), state);
    const QList<FakeJson> bodies = autofillBodies();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[0]["inputs"], FakeJson::parse(R"([{"text": "Start x", "context": []}])"));
    EXPECT_EQ(bodies[1]["inputs"], FakeJson::parse(R"([{"text": "Start y", "context": []}])"));
    EXPECT_EQ(bodies[2]["inputs"],
              FakeJson::parse(R"([{"text": "Go on z", "context": [["Start x", "answer: Start x"]]}])"));
    EXPECT_EQ(test::columnTexts(state, 2), (QStringList{"answer: Start x", "answer: Start y", "answer: Go on z"}));
}

TEST_F(AiFillTest, AContextPromptWithoutAKeyCarriesEveryEarlierPair)
{
    // Without a key the whole table is one history, even though the artists differ. Just row 0
    // gets the [FIRST] text, and the context grows by one pair a row: none, then one, then two.
    RunState state = table({{T("A"), T("x")}, {T("B"), T("y")}, {T("C"), T("z")}});
    fill(textColumn("c", "[FIRST]Begin {::COLUMN:song}[END]Next {::COLUMN:song}"), state);
    const QList<FakeJson> bodies = autofillBodies();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[1]["inputs"][0]["text"], "Next y");
    EXPECT_EQ(bodies[2]["inputs"][0]["context"],
              FakeJson::parse(R"([["Begin x", "answer: Begin x"], ["Next y", "answer: Next y"]])"));
}

TEST_F(AiFillTest, VariablesFillInTheirTextAndMissingOnesFailTheFill)
{
    RunState state = table({{T("a"), T("b")}});
    // The variable is an integer, and the prompt takes its text form, so 3 becomes "3".
    state.variables.insert(QStringLiteral("n"), FormulaValue::integer(3));
    fill(textColumn("c", "Give {::VAR:n} names"), state);
    EXPECT_EQ(autofillBodies().value(0)["inputs"][0]["text"], "Give 3 names");

    EXPECT_THROW(fill(textColumn("d", "Use {::VAR:missing}"), state), RunError);
    EXPECT_THROW(fill(textColumn("e", "Use {::COLUMN:nope}"), state), RunError);
    // The count is still that of the first fill: the unknown variable and the unknown column were
    // both found before a request went out.
    EXPECT_EQ(autofillBodies().size(), 1);
}

TEST_F(AiFillTest, AnEmptyCellFillsInUnknownAndAnEmptyVariableStaysEmpty)
{
    // The same empty text is treated in two ways. As a cell it is sent as "UNKNOWN", as a variable
    // it leaves nothing, which is why the expected prompt ends with a bare "|".
    RunState state = table({{T(""), T("x")}});
    state.variables.insert(QStringLiteral("e"), T(""));
    fill(textColumn("c", "{::COLUMN:artist}|{::COLUMN:song}|{::VAR:e}"), state);
    EXPECT_EQ(autofillBodies().value(0)["inputs"][0]["text"], "UNKNOWN|x|");
}

TEST_F(AiFillTest, ErrorStatusesAndShortAnswersGiveErrorCells)
{
    // Three rows fit one chunk, so each fill below sends one request and a bad answer touches the
    // whole table. Neither fill throws: the run goes on and the trouble shows in the cells.
    RunState state = table({{T("a"), T("1")}, {T("b"), T("2")}, {T("c"), T("3")}});
    test::ScriptedAnswer short_;
    short_.status = 200;
    // One result for three inputs: results are matched from the front, so row 0 keeps "only one"
    // and the two rows left without a result become "#ERROR".
    short_.body = R"({"results": ["only one"]})";
    backend.script("POST", "/v1/autofill", short_);
    fill(textColumn("c", "P {::COLUMN:song}"), state);
    EXPECT_EQ(test::columnTexts(state, 2), (QStringList{"only one", "#ERROR", "#ERROR"}));

    // An error status gives no results to match, so all three rows of the chunk become "#ERROR".
    // The body "model down" does not show up in the cells.
    test::ScriptedAnswer refused;
    refused.status = 500;
    refused.body = "model down";
    backend.script("POST", "/v1/autofill", refused);
    fill(textColumn("d", "P {::COLUMN:song}"), state);
    EXPECT_EQ(test::columnTexts(state, 3), QStringList(3, QStringLiteral("#ERROR")));
}

TEST_F(AiFillTest, AnAnswerThatIsNotJsonOrNoneInTimeFailsTheRunWithItsReason)
{
    // These answers come with status 200 but cannot be matched to the rows. Unlike an error status
    // or too few results, they end the run with a RunError instead of leaving error cells.
    struct Case {
        const char *body;
        const char *contentType;
        const char *failure; // how the run's failure begins
    };
    const Case cases[] = {
        {"<html><body>Bad gateway</body></html>", "text/html", "AI text request failed: the answer could not be read"},
        // Two results for one row's input: which of them belongs to the row cannot be told.
        {R"({"results": ["one", "two"]})", "application/json",
         "AI text request failed: the answer holds 2 results for 1 input"},
    };
    for (const Case &c : cases) {
        // The script of the case before has no limit on its uses, so it has to be removed before
        // the next one is set.
        backend.clearScripts();
        test::ScriptedAnswer answer;
        answer.status = 200;
        answer.body = c.body;
        answer.contentType = c.contentType;
        // A count of -1 keeps the script in force for any number of requests, so both prompts
        // below meet the same bad answer.
        answer.times = -1;
        backend.script("POST", "/v1/autofill", answer);
        // The first prompt takes the path that sends rows in chunks, the second the one that sends
        // a request per row. Both have to report the same failure.
        for (const char *prompt : {"P {::COLUMN:song}", "[FIRST]P {::COLUMN:song}[END]Again"}) {
            SCOPED_TRACE(std::string(c.body) + " / " + prompt);
            RunState state = table({{T("a"), T("1")}});
            // The message is checked as well as the type, so the exception is caught by hand.
            // Reaching the line after the fill means nothing was thrown and has to count as a
            // failure.
            try {
                fill(textColumn("c", prompt), state);
                ADD_FAILURE() << "the run went on";
            } catch (const RunError &e) {
                EXPECT_TRUE(e.message().startsWith(c.failure)) << e.message().toStdString();
            }
        }
    }

    // No answer within the service client's time-out.
    backend.clearScripts();
    test::ScriptedAnswer silence;
    silence.silent = true;
    backend.script("POST", "/v1/autofill", silence);
    // A client of its own with a limit of 300 ms keeps the wait short. The same limit appears in
    // the expected message, written in seconds as 0.3.
    auto impatient = ApiClient::create(
        backend.url(), RetryingHttpClient(std::make_shared<NetworkTransport>(std::chrono::milliseconds(300))));
    auto quick = createAppSession(nullptr, std::make_shared<AiService>(impatient), nullptr, nullptr, impatient, nullptr,
                                  nullptr, nullptr);
    RunState state = table({{T("a"), T("1")}});
    // Replaces the fixture's session that table() set, so the fill goes through the short-tempered
    // client. quick is declared before the state and so outlives it.
    state.session = quick.get();
    try {
        fill(textColumn("c", "P {::COLUMN:song}"), state);
        ADD_FAILURE() << "the run went on";
    } catch (const RunError &e) {
        EXPECT_EQ(e.message(), "AI text request failed: 127.0.0.1 did not answer within 0.3 s");
    }
}

TEST_F(AiFillTest, AnUpdatedColumnGetsTheAnswersInPlace)
{
    RunState state = test::runTable({{"a", ColumnType::text}, {"b", ColumnType::text}, {"c", ColumnType::text}},
                                    {{T("1"), T("old"), T("x")}, {T("2"), T("old"), T("y")}});
    state.session = session.get();
    // With isNew false the answers replace the "old" cells at index 1. Column "c" still being
    // found at index 2 shows that no column was added in between.
    fill(textColumn("b", "Redo {::COLUMN:a}"), state, false);
    EXPECT_EQ(test::columnTexts(state, 1), (QStringList{"answer: Redo 1", "answer: Redo 2"}));
    EXPECT_EQ(test::columnTexts(state, 2), (QStringList{"x", "y"}));
}

TEST_F(AiFillTest, ImagesSendTheirRequestAndKeepTheUrlOrTheFailure)
{
    RunState state = table({{T("cat"), T("1")}, {T("dog"), T("2")}});
    ColumnDefinition c(QStringLiteral("img"), ColumnType::text, QStringLiteral("img"));
    ImageGenerationConfig config;
    config.prompt = QStringLiteral("A {::COLUMN:artist}");
    config.negativePrompt = QStringLiteral("no {::COLUMN:song}");
    config.size = ImageSize::s2;
    config.seed = 5;
    config.pro = true;
    c.imagen = config;
    // One refusal is scripted for two rows, so one image fails and the other succeeds. Exactly two
    // requests are expected, which also means that the refused one is not sent again.
    test::ScriptedAnswer refused;
    refused.status = 500;
    refused.body = "no images today";
    backend.script("POST", "/v1/imagen", refused);
    fill(c, state);
    const auto sent = backend.requests("POST", "/v1/imagen");
    ASSERT_EQ(sent.size(), 2);
    // The test does not depend on which row's request arrives first, so it sorts before comparing.
    // "A cat" comes before "A dog", which puts the request of row 0 in front.
    QStringList bodies{QString::fromUtf8(sent[0].body), QString::fromUtf8(sent[1].body)};
    bodies.sort();
    EXPECT_EQ(bodies[0], R"({"input":{"positive":"A cat","negative":"no 1"},"size":"s2","seed":5,"pro":true})");
    // The refusal goes to whichever request came first, so either row may hold the error. After
    // sorting, "#ERROR" is in front, since "#" comes before letters.
    QStringList cells = test::columnTexts(state, 2);
    cells.sort();
    EXPECT_EQ(cells[0], "#ERROR");
    EXPECT_TRUE(cells[1].startsWith(backend.imageBaseUrl + "/u")) << cells[1].toStdString();
}

TEST_F(AiFillTest, NothingIsSentOnceTheRunIsCancelled)
{
    // Seven rows need two requests. The cancel comes while the first is waiting for its answer, so
    // the second is the one that must not go out.
    RunState state = table({});
    for (int i = 1; i <= 7; ++i)
        state.rows.appendRow(std::vector<FormulaValue>{T("a"), FormulaValue::text(QStringLiteral("s%1").arg(i))});
    test::ScriptedAnswer slow;
    slow.delayMs = 500; // long enough for the cancel to come first
    backend.script("POST", "/v1/autofill", slow);
    RunContext context(&view, cancel);
    StageProgress progress;
    // The fill is started without waiting for its end, because the cancel has to happen in the
    // middle. The context and the progress are locals of the test, as they must live until the
    // task is finished.
    auto running = fillColumn(textColumn("c", "P {::COLUMN:song}"), context, true, state, progress);
    ASSERT_TRUE(test::waitUntil([&] { return backend.log().size() == 1; }));
    cancel.cancel();
    EXPECT_THROW(test::awaitTask(std::move(running)), RunCancelled);
    // The condition is never true, so this just runs the event loop for 200 ms. A second request
    // sent in spite of the cancel would reach the log in that time.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(backend.log().size(), 1);

    // An image fill that starts cancelled sends nothing at all.
    ColumnDefinition c(QStringLiteral("img"), ColumnType::text, QStringLiteral("img"));
    // fill() uses the fixture's token, which was cancelled above and stays so. The log still holds
    // the one text request afterwards.
    c.imagen = ImageGenerationConfig{};
    EXPECT_THROW(fill(c, state), RunCancelled);
    EXPECT_EQ(backend.log().size(), 1);
}

TEST_F(AiFillTest, CancelAbortsARequestAlreadySent)
{
    test::ScriptedAnswer silence;
    silence.silent = true;
    silence.times = -1;
    backend.script("POST", "/v1/autofill", silence);
    backend.script("POST", "/v1/imagen", silence);
    ColumnDefinition image(QStringLiteral("img"), ColumnType::text, QStringLiteral("img"));
    image.imagen = ImageGenerationConfig{};
    for (const ColumnDefinition &c : {textColumn("c", "P {::COLUMN:song}"), image}) {
        SCOPED_TRACE(c.id.toStdString());
        RunState state = table({{T("a"), T("1")}});
        // Each round needs a token of its own, since the one cancelled in the text round would
        // stop the image fill before it sent anything.
        CancelToken token;
        RunContext context(&view, token);
        StageProgress progress;
        // The log keeps growing over both rounds, so the wait below looks for a request beyond
        // this count. Waiting for a size of 1 would succeed at once in the second round.
        const qsizetype before = backend.log().size();
        auto running = fillColumn(c, context, true, state, progress);
        ASSERT_TRUE(test::waitUntil([&] { return backend.log().size() > before; }));
        // The request is known to have arrived and will never be answered. The 5000 ms allowed
        // below are far less than the client's own limit, so passing means the cancel ended the
        // wait.
        token.cancel();
        // The service client would wait 30 s for an answer.
        EXPECT_THROW(test::awaitTask(std::move(running), 5000), RunCancelled);
    }
}

} // namespace
} // namespace qv
