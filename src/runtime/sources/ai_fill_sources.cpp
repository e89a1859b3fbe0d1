/*
 * Fills table cells with AI answers: it turns prompt templates into per-row text, sends that to
 * the session's AI service and either writes the answers into the run state or hands back an
 * image's URL. Text rows without a context prompt share one request; with one, each row gets its
 * own request, in order, because later prompts carry earlier answers of the same key. Text
 * failures end the run, while failures of an image request come back as the returned string.
 * Cancellation passes through both paths as an exception.
 */
#include "runtime/sources/ai_fill_sources.h"

#include "core/formula/template_lexer.h"
#include "core/model/json_read_error.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/sources/placeholder_text.h"
#include "services/ai_service.h"
#include "services/app_session.h"
#include "services/http_transport.h"

#include <exception>
#include <functional>

namespace qv {

namespace {

// Written to a row for which the answer held no result.
const QString kErrorCell = QStringLiteral("#ERROR");

// Returns a reference into the session's service, so the session has to outlive every request made
// through it.
AiService &aiServiceOf(const RunState &state)
{
    if (!state.session || !state.session->aiService)
        throw RunError(QStringLiteral("AI generation needs a logged-in session."));
    return *state.session->aiService;
}

// Asked by a request under way: a cancelled run aborts it rather than waiting for its answer.
std::function<bool()> abandonedBy(const RunContext &context)
{
    // The token is captured by value, so the returned function holds no reference to the context.
    return [token = context.cancelToken()] { return token.isCancelled(); };
}

// A request that got no usable answer ends the run with its reason, so the run dialog shows it; a
// request the run's Cancel aborted ends it as cancelled.
[[noreturn]] void failRequest(const RunContext &context, const QString &what, const std::exception &e)
{
    // Checked before the exception is read, because an aborted request can arrive here looking
    // like an ordinary transport failure.
    context.throwIfCancelled();
    QString reason;
    if (const auto *transport = dynamic_cast<const TransportError *>(&e))
        reason = transport->message();
    else if (dynamic_cast<const JsonReadError *>(&e))
        reason = QStringLiteral("the answer could not be read (%1)").arg(QString::fromUtf8(e.what()));
    else
        reason = QString::fromUtf8(e.what());
    throw RunError(QStringLiteral("%1 failed: %2").arg(what, reason));
}

} // namespace

// Replaces column and variable references with their values for one row. A reference to an absent
// column or variable throws instead of leaving a gap in the prompt.
QString renderPromptTemplate(const QString &promptTemplate, const RunState &state, const TableRow &row)
{
    QString out;
    out.reserve(promptTemplate.size());
    for (const FormulaToken &token : TemplateLexer::tokenize(promptTemplate)) {
        if (token.type == TokenType::eof)
            break;
        // Whatever is not a reference goes into the prompt as it was written.
        if (token.type != TokenType::name) {
            out += token.text;
            continue;
        }
        // A reference's id is everything after the first ":".
        const qsizetype colon = token.text.indexOf(QLatin1Char(':'));
        // "COLUMN:a:b" gives kind "COLUMN" and id "a:b"; without a colon the whole text is the
        // kind and the id is empty.
        const QString kind = colon < 0 ? token.text : token.text.left(colon);
        const QString id = colon < 0 ? QString() : token.text.mid(colon + 1);
        FormulaValue value;
        const bool isCell = kind == QLatin1String("COLUMN");
        if (isCell) {
            const RunColumn *column = state.column(id);
            if (!column)
                throw RunError::missingColumnIn(
                    QStringLiteral("The AI prompt uses the column \"%1\", which is not in the table"), id);
            // A column with a negative position has no cell to read, so the value stays
            // default-constructed.
            if (column->position >= 0)
                value = row.cell(std::size_t(column->position));
        } else if (kind == QLatin1String("VAR")) {
            const auto it = state.variables.constFind(id);
            if (it == state.variables.constEnd())
                throw RunError(QStringLiteral("The AI prompt uses the variable \"%1\", which has no value").arg(id));
            value = *it;
        } else {
            // A reference of another kind adds nothing to the prompt, not even its own text.
            continue;
        }
        out += placeholderText(value, isCell);
    }
    return out;
}

ContextPrompt renderContextPrompt(const ContextPrompt &prompt, const RunState &state, const TableRow &row)
{
    ContextPrompt filled;
    filled.first = renderPromptTemplate(prompt.first, state, row);
    filled.following = renderPromptTemplate(prompt.following, state, row);
    // The key holds a bare column id, so it is wrapped as a reference: "city" becomes
    // "{::COLUMN:city}" and gets the same lookup and missing-column error as a prompt.
    if (prompt.key)
        filled.key = renderPromptTemplate(QStringLiteral("{::COLUMN:") + *prompt.key + QLatin1Char('}'), state, row);
    return filled;
}

// Sends one request whose inputs stand in the same order as the row indexes, since answers are
// matched by position alone. It returns true or throws.
QCoro::Task<bool> sendAutofillRequest(const TextGenerationConfig &config, const std::vector<std::size_t> &rows,
                                      std::vector<QStringList> &keyHistory, RunContext &context, RunState &state,
                                      int position, AutofillRequest request, bool contextMode)
{
    context.throwIfCancelled();
    const std::function<bool()> abandoned = abandonedBy(context);
    // The request is passed without a move because its input texts are read again below, once the
    // answer is there.
    auto pending = aiServiceOf(state).requestAutofill(context.view(), request, abandoned);
    const AutofillResponse response = co_await pending;
    const std::size_t results = std::size_t(response.results.size());
    // Answers cannot be matched to their inputs when there are more of them: none is taken, and
    // the run ends with the reason, as for an answer that could not be read.
    if (results > rows.size())
        throw RunError(QStringLiteral("AI text request failed: the answer holds %1 results for %2 %3")
                           .arg(results)
                           .arg(rows.size())
                           .arg(rows.size() == 1 ? QStringLiteral("input") : QStringLiteral("inputs")));
    // With three rows and two results, the first two rows get their text and the third gets the
    // error cell, with no pair added to its context or to the key history.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t row = rows[i];
        if (i >= results) {
            state.rows.setCell(row, std::size_t(position), FormulaValue::text(kErrorCell));
            continue;
        }
        const QString &result = response.results[qsizetype(i)];
        state.rows.setCell(row, std::size_t(position), FormulaValue::text(result));
        const QStringList pair{request.inputs.value(qsizetype(i)).text, result};
        if (config.saveContext)
            state.rows.addContext(row, pair);
        // Outside context mode the caller passes a vector it never reads, so nothing is collected.
        if (contextMode)
            keyHistory.push_back(pair);
    }
    co_return true;
}

// The history belongs to the caller, so keys seen in an earlier call with the same history still
// count as seen.
QCoro::Task<bool> autofillRows(RunContext &context, RunState &state, const std::vector<std::size_t> &rows, int position,
                               const TextGenerationConfig &config, AiHistory &history)
{
    AutofillRequest request;
    request.temperature = config.temperature;
    request.maxOutputTokens = config.maxOutputTokens;
    const std::optional<ContextPrompt> contextPrompt = parseContextPrompt(config.prompt);

    if (!contextPrompt) {
        for (const std::size_t row : rows)
            request.inputs.append(AutofillInput{renderPromptTemplate(config.prompt, state, state.rows.row(row)),
                                                state.rows.context(row)});
        std::vector<QStringList> unused;
        try {
            co_return co_await sendAutofillRequest(config, rows, unused, context, state, position, std::move(request),
                                                   false);
        } catch (const RunCancelled &) {
            // Both run exceptions are rethrown unchanged; otherwise the last handler could wrap
            // their message a second time.
            throw;
        } catch (const RunError &) {
            throw;
        } catch (const std::exception &e) {
            failRequest(context, QStringLiteral("AI text request"), e);
        }
    }

    // For keys A, B, A the rows get the first, first and following prompt, and the third request
    // carries the pair from the first row. Each answer is awaited before the next row starts, so
    // that pair is already there.
    for (const std::size_t row : rows) {
        const ContextPrompt filled = renderContextPrompt(*contextPrompt, state, state.rows.row(row));
        const QString key = filled.key.value_or(kGlobalContextKey);
        // Must be asked before the lookup below, which inserts the key. A key whose first request
        // brought no result therefore still counts as seen.
        const bool firstOfKey = !history.contains(key);
        std::vector<QStringList> &keyHistory = history[key];
        const QString prompt = firstOfKey ? filled.first : filled.following;
        try {
            // The row's own saved pairs go first, then those of its key.
            std::vector<QStringList> pairs = state.rows.context(row);
            pairs.insert(pairs.end(), keyHistory.begin(), keyHistory.end());
            AutofillRequest one;
            one.temperature = request.temperature;
            one.maxOutputTokens = request.maxOutputTokens;
            one.inputs.append(AutofillInput{prompt, std::move(pairs)});
            const std::vector<std::size_t> single{row};
            if (!co_await sendAutofillRequest(config, single, keyHistory, context, state, position, std::move(one),
                                              true))
                co_return false;
        } catch (const RunCancelled &) {
            throw;
        } catch (const RunError &) {
            throw;
        } catch (const std::exception &e) {
            failRequest(context, QStringLiteral("AI text request"), e);
        }
    }
    co_return true;
}

// Returns the image's URL, or the error text when the request fails. Templates are rendered before
// the try block, so a missing column or variable still ends the run.
QCoro::Task<QString> generateImageForRow(RunContext &context, RunState &state, const ImageGenerationConfig &config,
                                         const TableRow &row)
{
    ImageRequest request;
    request.input.positive = renderPromptTemplate(config.prompt, state, row);
    // A missing or empty negative prompt leaves the request's field at its default.
    if (config.negativePrompt && !config.negativePrompt->isEmpty())
        request.input.negative = renderPromptTemplate(*config.negativePrompt, state, row);
    request.size = config.size;
    request.seed = config.seed;
    request.pro = config.pro;
    try {
        context.throwIfCancelled();
        const std::function<bool()> abandoned = abandonedBy(context);
        auto pending = aiServiceOf(state).requestImage(context.view(), std::move(request), abandoned);
        const ImageResponse response = co_await pending;
        co_return response.url;
    } catch (const RunCancelled &) {
        throw;
    } catch (const RunError &e) {
        // This also covers a missing session: its message becomes the result and the run goes on.
        co_return e.message();
    } catch (const std::exception &e) {
        context.throwIfCancelled(); // the run's Cancel aborted the request
        co_return QString::fromUtf8(e.what());
    }
}

// Registers both generators together; has to run before a stage asks for them.
void installAiFillSources()
{
    AiFillSources sources;
    sources.autofillRows = autofillRows;
    sources.generateImageForRow = generateImageForRow;
    setAiFillSources(std::move(sources));
}

} // namespace qv
