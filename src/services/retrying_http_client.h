#pragma once

#include "services/http_transport.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// Waits the given time; replaced in tests so that the waits are recorded instead of sat out.
using SleepFunction = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

// The HTTP client of the REST backend: a request answered 503 (service unavailable) is sent again,
// at most 3 times, after 500 ms x 1.5^n before repeat n (500, 750, 1125 ms). A request that got no
// answer is not repeated: its TransportError reaches the caller.
class RetryingHttpClient {
public:
    static constexpr int kMaxRepeats = 3;

    explicit RetryingHttpClient(std::shared_ptr<HttpTransport> transport, SleepFunction sleep = {});

    QCoro::Task<HttpResponse> send(HttpRequest request) const;

    // The wait before repeat `n` (from 0).
    static std::chrono::milliseconds delayBeforeRepeat(int n);

private:
    std::shared_ptr<HttpTransport> m_transport;
    SleepFunction m_sleep;
};

} // namespace qv
