#include "runtime/sources/webhook_executor.h"

#include "core/datetime/civil_time.h"
#include "core/formula/json/json_decode.h"
#include "core/formula/json/json_encode.h"
#include "core/formula/template_lexer.h"
#include "core/model/schema_context.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/sources/placeholder_text.h"
#include "runtime/sources/webhook_transport.h"
#include "services/network_reply.h"

#include <QCoro/QCoroTimer>

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <algorithm>
#include <chrono>
#include <functional>

namespace qv {

namespace {

// A pause looks at the run's cancel flag at least this often (milliseconds).
constexpr qint64 kPauseSliceMs = 50;

// Gives the text a body placeholder stands for (isVariable, id), or throws when it has none.
using PlaceholderValue = std::function<QString(bool isVariable, const QString &id)>;

QString evaluateTextFormula(WebhookExecutor &executor, const QString &cacheKey, const QString &expression,
                            const FormulaContext &context, const QString &what)
{
    std::shared_ptr<ParsedFormula> &parsed = executor.formulaCache[cacheKey];
    if (!parsed)
        parsed = std::make_shared<ParsedFormula>(parseFormula(expression));
    const FormulaResult result = parsed->evaluate(context);
    if (!result.ok())
        throw RunError(QStringLiteral("%1 could not be computed: %2").arg(what, result.failure().message));
    if (!result->isText())
        throw RunError(QStringLiteral("%1 does not give a text").arg(what));
    return result->asText();
}

QString fillBody(const QString &bodyTemplate, const PlaceholderValue &valueOf)
{
    QString out;
    out.reserve(bodyTemplate.size());
    for (const FormulaToken &token : TemplateLexer::tokenize(bodyTemplate)) {
        if (token.type == TokenType::eof)
            break;
        if (token.type != TokenType::name) {
            out += token.text;
            continue;
        }
        // "COLUMN:id" or "VAR:id"; any other placeholder leaves nothing behind.
        const QString id = token.text.section(QLatin1Char(':'), 1);
        if (token.text.startsWith(QLatin1String("COLUMN")))
            out += valueOf(false, id);
        else if (token.text.startsWith(QLatin1String("VAR")))
            out += valueOf(true, id);
    }
    return out;
}

bool sendsBody(const WebhookConfig &config)
{
    return config.method != WebhookMethod::get && !config.body.isEmpty();
}

// Everything of the request but the body. Header names compare without case, as HTTP does, so a
// configured "content-type" replaces the automatic one instead of being sent beside it.
WebhookRequest buildRequest(WebhookExecutor &executor, const WebhookConfig &config, const FormulaContext &context)
{
    WebhookRequest request;
    request.method = config.method;
    request.timeoutMs = config.timeout;
    request.url = config.url.startsWith(QLatin1Char('='))
        ? evaluateTextFormula(executor, QStringLiteral("url"), config.url.mid(1), context,
                              QStringLiteral("The formula of the request URL"))
        : config.url;

    const auto put = [&request](const QString &name, const QString &value) {
        for (auto &header : request.headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header = {name, value};
                return;
            }
        }
        request.headers.append({name, value});
    };
    if (sendsBody(config))
        put(QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=UTF-8"));
    for (qsizetype i = 0; i < config.headers.size(); ++i) {
        const auto &[name, value] = config.headers[i];
        if (value.startsWith(QLatin1Char('=')))
            put(name,
                evaluateTextFormula(executor, QStringLiteral("header-%1").arg(i), value.mid(1), context,
                                    QStringLiteral("The formula of the header \"%1\"").arg(name)));
        else
            put(name, value);
    }
    return request;
}

QString answerValue(WebhookExecutor &executor, const WebhookConfig &config, const WebhookResponse &response)
{
    const QString text = config.strip ? stripHtml(response.body) : response.body;
    switch (config.valueType) {
    case WebhookValueType::statusCode: return QString::number(response.statusCode);
    case WebhookValueType::content: return text;
    case WebhookValueType::statusAndContent: {
        JsonDecodeResult parsed = decodeJson(text);
        if (!parsed.ok) {
            // Not a failure: the answer is kept as a JSON string.
            qInfo().noquote() << "HTTP answer is not JSON:" << parsed.error;
            parsed.value = FormulaValue::text(text);
        }
        return encodeJson(
            FormulaValue::map({{QStringLiteral("status_code"), FormulaValue::integer(response.statusCode)},
                               {QStringLiteral("content"), parsed.value}}));
    }
    case WebhookValueType::jsonPath: {
        if (!executor.jsonPathQuery || executor.jsonPathQuery->text != config.jsonPath)
            executor.jsonPathQuery = JsonPathQuery::parse(config.jsonPath);
        const JsonPathSelection selection = selectJsonPathText(text, *executor.jsonPathQuery);
        return selection.ok ? selection.text : selection.failure;
    }
    }
    return text;
}

// Waits at least `milliseconds` (timers may fire a little early, so the clock decides), in short
// slices so that a cancelled run does not sit out a long pause.
QCoro::Task<void> pauseAfterRequest(int milliseconds, const RunContext *context)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        if (context)
            context->throwIfCancelled();
        const qint64 remaining = milliseconds - elapsed.elapsed();
        if (remaining <= 0)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(std::min(remaining, kPauseSliceMs)));
    }
}

} // namespace

WebhookExecutor::WebhookExecutor() = default;
WebhookExecutor::~WebhookExecutor() = default;
WebhookExecutor::WebhookExecutor(WebhookExecutor &&) noexcept = default;
WebhookExecutor &WebhookExecutor::operator=(WebhookExecutor &&) noexcept = default;

QCoro::Task<QString> fetchWebhookValue(WebhookExecutor &executor, const RunState &state, const WebhookConfig &config,
                                       const TableRow &row, const RunContext *context)
{
    // Building the request may throw RunError; that ends the run and is deliberately not caught.
    const QStringList columnIds = orderedColumnIds(state);
    const FormulaContext formulaContext{columnIds, row, state.variables};
    WebhookRequest request = buildRequest(executor, config, formulaContext);
    if (sendsBody(config)) {
        request.body = fillBody(config.body, [&](bool isVariable, const QString &id) {
            FormulaValue value;
            if (isVariable) {
                const auto it = state.variables.constFind(id);
                if (it == state.variables.constEnd())
                    throw RunError(
                        QStringLiteral("The request body uses the variable \"%1\", which has no value").arg(id));
                value = *it;
            } else {
                const RunColumn *column = state.column(id);
                if (!column)
                    throw RunError::missingColumnIn(
                        QStringLiteral("The request body uses the column \"%1\", which is not in the table"), id);
                if (column->position >= 0)
                    value = row.cell(std::size_t(column->position));
            }
            return placeholderText(value, !isVariable);
        });
    }

    if (context)
        context->throwIfCancelled();
    if (!executor.client)
        executor.client = std::make_unique<QNetworkAccessManager>();
    const WebhookResponse response = co_await sendWebhookRequest(*executor.client, std::move(request), context);
    const QString value = response.ok ? answerValue(executor, config, response) : response.failure;

    // The pause follows every request, failed or not, so a rate-limited endpoint is never hammered.
    if (config.sleep >= 1)
        co_await pauseAfterRequest(config.sleep, context);
    co_return value;
}

void closeRequestClient(WebhookExecutor &executor)
{
    // Deferred: the fill may end inside an event of the client's last reply.
    if (executor.client)
        executor.client.release()->deleteLater();
}

QCoro::Task<WebhookAnswer> testWebhook(WebhookExecutor &executor, const WebhookConfig &config,
                                       const FormulaVariables &testValues)
{
    // The test values stand in for both the row (ids in the map's order) and the variables.
    QStringList columnIds;
    std::vector<FormulaValue> cells;
    for (auto it = testValues.constBegin(); it != testValues.constEnd(); ++it) {
        columnIds.append(it.key());
        cells.push_back(it.value());
    }
    const TableRow row(std::move(cells));
    const FormulaContext formulaContext{columnIds, row, testValues};
    WebhookRequest request = buildRequest(executor, config, formulaContext);
    if (sendsBody(config)) {
        request.body = fillBody(config.body, [&](bool, const QString &id) {
            const auto it = testValues.constFind(id);
            if (it == testValues.constEnd() || !it->isText())
                throw RunError(QStringLiteral("The request body uses \"%1\", which has no text test value").arg(id));
            return it->asText();
        });
    }

    // A timed-out reply resumes this coroutine from inside its own queued abort; the client (which
    // owns the reply) must not be destroyed before that event has returned.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    auto send = sendWebhookRequest(*client, std::move(request));
    const WebhookResponse response = co_await send;
    if (!response.ok)
        throw RunError(response.failure);
    co_return WebhookAnswer{response.statusCode, response.body};
}

void completeWebhookTestValues(FormulaVariables &testValues, const SchemaContext &context)
{
    const auto complete = [&testValues](const ColumnDefinition &column) {
        if (testValues.contains(column.id))
            return;
        switch (column.type) {
        case ColumnType::text: testValues.insert(column.id, FormulaValue::text(QStringLiteral("foobar"))); break;
        case ColumnType::number: testValues.insert(column.id, FormulaValue::real(1.0)); break;
        case ColumnType::date: testValues.insert(column.id, FormulaValue::dateTime(currentLocalWallMicros())); break;
        }
    };
    for (const ColumnDefinition &column : context.columns)
        complete(column);
    for (const ColumnDefinition &variable : context.variables)
        complete(variable);
}

namespace {

// Owns copies of everything it reads, so the page may change its config while the answer is awaited.
QCoro::Task<WebhookAnswer> sendTestRequest(WebhookConfig config, FormulaVariables testValues)
{
    WebhookExecutor executor;
    co_return co_await testWebhook(executor, config, testValues);
}

} // namespace

QCoro::Task<WebhookAnswer> runWebhookTest(const WebhookConfig &config, FormulaVariables &testValues,
                                          const SchemaContext &context)
{
    completeWebhookTestValues(testValues, context);
    return sendTestRequest(config, testValues);
}

QString stripHtml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inTag = false;
    bool inScript = false;
    bool inStyle = false;
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar c = view[i];
        if (c == u'<') {
            // Prefix tests on purpose: "<scripts" also opens a script, "<SCRIPT" does not.
            const QStringView after = view.mid(i + 1);
            if (after.startsWith(u"script"))
                inScript = true;
            else if (after.startsWith(u"style"))
                inStyle = true;
            inTag = true;
        } else if (c == u'>') {
            if (inScript && i >= 7 && view.mid(i - 7, 7) == u"/script") {
                inScript = false;
                inTag = false;
                continue;
            }
            if (inStyle && i >= 6 && view.mid(i - 6, 6) == u"/style")
                inStyle = false;
            inTag = false;
        } else if (!inTag && !inScript && !inStyle) {
            out += c;
        }
    }
    return out;
}

} // namespace qv
