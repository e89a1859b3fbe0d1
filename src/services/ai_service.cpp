/*
 * Sends text and image generation requests and turns the answers into results. Both methods write
 * the request as JSON, post it under the login rule, so that a 401 leads to a login and one
 * repeat, and parse the body of a 200. Other statuses become error cells instead of exceptions.
 */
#include "services/ai_service.h"

#include "services/api_client.h"
#include "services/service_json.h"

namespace qv {

namespace {

const QString kErrorCell = QStringLiteral("#ERROR");

} // namespace

QCoro::Task<AutofillResponse> AiService::requestAutofill(QObject *context, AutofillRequest request,
                                                         std::function<bool()> abandoned)
{
    const std::shared_ptr<ApiClient> client = m_apiClient;
    const QString path = QStringLiteral("/v1/autofill");
    const std::optional<QString> body = jsonText(autofillRequestToJson(request));
    const HttpResponse response =
        co_await client->apiPost(context, path, body, UnauthorizedRule::login, std::move(abandoned));
    if (response.statusCode != 200) {
        AutofillResponse failed;
        // One error cell per input keeps results and inputs aligned: three inputs and a 500 give
        // three "#ERROR" entries. `request` is a by-value parameter, so it is still there after
        // the wait.
        for (qsizetype i = 0; i < request.inputs.size(); ++i)
            failed.results.append(kErrorCell);
        co_return failed;
    }
    co_return autofillResponseFromJson(parseJsonDocument(response.body));
}

QCoro::Task<ImageResponse> AiService::requestImage(QObject *context, ImageRequest request,
                                                   std::function<bool()> abandoned)
{
    const std::shared_ptr<ApiClient> client = m_apiClient;
    const QString path = QStringLiteral("/v1/imagen");
    const std::optional<QString> body = jsonText(imageRequestToJson(request));
    const HttpResponse response =
        co_await client->apiPost(context, path, body, UnauthorizedRule::login, std::move(abandoned));
    if (response.statusCode != 200)
        co_return ImageResponse{kErrorCell};
    co_return imageResponseFromJson(parseJsonDocument(response.body));
}

} // namespace qv
