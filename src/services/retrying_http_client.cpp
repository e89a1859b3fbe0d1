/*
 * Sends a request through the transport in one coroutine loop, which waits and sends the same
 * request again while the answer is 503. The constructor puts in the timer wait when it is given
 * an empty function, so the loop can call it unchecked.
 */
#include "services/retrying_http_client.h"

#include <QCoro/QCoroTimer>

#include <cmath>

namespace qv {

namespace {

QCoro::Task<void> sleepOnTimer(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

} // namespace

RetryingHttpClient::RetryingHttpClient(std::shared_ptr<HttpTransport> transport, SleepFunction sleep)
    : m_transport(std::move(transport)), m_sleep(sleep ? std::move(sleep) : SleepFunction(sleepOnTimer))
{ }

std::chrono::milliseconds RetryingHttpClient::delayBeforeRepeat(int n)
{
    return std::chrono::milliseconds(std::llround(500.0 * std::pow(1.5, n)));
}

QCoro::Task<HttpResponse> RetryingHttpClient::send(HttpRequest request) const
{
    // Copies: the client may be replaced while a request waits.
    const std::shared_ptr<HttpTransport> transport = m_transport;
    const SleepFunction sleep = m_sleep;
    HttpResponse response = co_await transport->send(request);
    // With 3 repeats a request goes out at most four times; a fourth 503 is returned like any
    // other answer.
    for (int n = 0; n < kMaxRepeats && response.statusCode == 503; ++n) {
        co_await sleep(delayBeforeRepeat(n));
        response = co_await transport->send(request);
    }
    co_return response;
}

} // namespace qv
