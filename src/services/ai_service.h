#pragma once

#include "services/autofill_request.h"
#include "services/image_request.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qv {

class ApiClient;

// The AI text and image generation the backend performs, sent through the REST client with the
// caller's view context (error statuses show the error dialog, a 401 the login page).
class AiService {
public:
    explicit AiService(std::shared_ptr<ApiClient> apiClient) : m_apiClient(std::move(apiClient)) { }

    // POST "/v1/autofill". 200: the answer's "results"; any other status "#ERROR" once per input.
    // No answer throws TransportError, an unreadable 200 answer JsonReadError. Once `abandoned` gives
    // true the request under way is aborted (RequestAbandoned).
    QCoro::Task<AutofillResponse> requestAutofill(QObject *context, AutofillRequest request,
                                                  std::function<bool()> abandoned = {});
    // POST "/v1/imagen". 200: the answer's "url"; any other status the URL "#ERROR".
    QCoro::Task<ImageResponse> requestImage(QObject *context, ImageRequest request,
                                            std::function<bool()> abandoned = {});

private:
    std::shared_ptr<ApiClient> m_apiClient;
};

} // namespace qv
