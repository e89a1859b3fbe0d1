#pragma once

#include "core/formula/formula_context.h"
#include "core/formula/parsed_formula.h"
#include "core/table/table_row.h"
#include "core/model/webhook_config.h"
#include "runtime/sources/webhook_json_path.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qv {

struct SchemaContext;

class RunContext;
struct RunState;

// The raw answer of a test request: shown as it is by the test panel.
struct WebhookAnswer {
    int statusCode = 0;
    QString body;
};

// One per column fill (or per test): the URL and header formulas parsed once, and the HTTP client
// reused for every request of the fill.
struct WebhookExecutor {
    // "url", and "header-" + the header's index from 0.
    QHash<QString, std::shared_ptr<ParsedFormula>> formulaCache;
    std::unique_ptr<QNetworkAccessManager> client; // none until the first request
    std::optional<JsonPathQuery> jsonPathQuery;    // parsed at the first answer that needs it

    WebhookExecutor();
    ~WebhookExecutor();
    WebhookExecutor(WebhookExecutor &&) noexcept;
    WebhookExecutor &operator=(WebhookExecutor &&) noexcept;
};

// The cell text of one row: the part of the answer the config keeps, or the description of what
// failed while sending or reading. Throws RunError when the request cannot be built (a URL or header
// formula that gives no text, a body placeholder naming a column the table does not have or a
// variable without a value), which ends the run. With a context, throws RunCancelled once the run is
// cancelled: before the request is sent, while its answer is awaited, or during the pause after it.
QCoro::Task<QString> fetchWebhookValue(WebhookExecutor &executor, const RunState &state, const WebhookConfig &config,
                                       const TableRow &row, const RunContext *context = nullptr);

void closeRequestClient(WebhookExecutor &executor);

// Sends one request built from test values (column or variable id -> value) and gives the whole
// answer. Failures are thrown to the caller.
QCoro::Task<WebhookAnswer> testWebhook(WebhookExecutor &executor, const WebhookConfig &config,
                                       const FormulaVariables &testValues);

// Gives every main-table column and variable of `context` that has no test value one by its type:
// text "foobar", number 1.0, date the current local date and time. Values already given stay.
void completeWebhookTestValues(FormulaVariables &testValues, const SchemaContext &context);

// The test button: completes `testValues` in place, then sends the test request with a new executor.
QCoro::Task<WebhookAnswer> runWebhookTest(const WebhookConfig &config, FormulaVariables &testValues,
                                          const SchemaContext &context);

// Removes tags and the contents of script and style elements; whitespace and character references
// stay as they are.
QString stripHtml(const QString &text);

} // namespace qv
