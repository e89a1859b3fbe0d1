/*
 * Answers without any network traffic: fetching a cell gives a fixed text as its value, while a
 * test fails with the same text as a RunError.
 */
#include "runtime/webhook_executor.h"

#include "runtime/run_error.h"

#include <QNetworkAccessManager>

namespace qv {

// Placeholder until the request source lands: every request fails with the same cell text.
WebhookExecutor::WebhookExecutor() = default;
WebhookExecutor::~WebhookExecutor() = default;
WebhookExecutor::WebhookExecutor(WebhookExecutor &&) noexcept = default;
WebhookExecutor &WebhookExecutor::operator=(WebhookExecutor &&) noexcept = default;

QCoro::Task<QString> fetchWebhookValue(WebhookExecutor &, const RunState &, const WebhookConfig &, const TableRow &,
                                       const RunContext *)
{
    co_return QStringLiteral("HTTP requests are not available");
}

void closeRequestClient(WebhookExecutor &executor)
{
    executor.client.reset();
}

QCoro::Task<WebhookAnswer> testWebhook(WebhookExecutor &, const WebhookConfig &, const FormulaVariables &)
{
    throw RunError(QStringLiteral("HTTP requests are not available"));
    // Never reached, but it makes the function a coroutine, so the RunError is stored in the task
    // and thrown at the caller's co_await.
    co_return WebhookAnswer{};
}

QString stripHtml(const QString &text)
{
    return text;
}

} // namespace qv
