#include "services/remote_pipeline_store.h"

#include "core/model/json_object_reader.h"
#include "services/api_client.h"
#include "services/remote_pipeline_record.h"
#include "services/service_json.h"
#include "services/service_ui.h"

#include <QPointer>

#include <exception>

namespace qv {

namespace {

const QString kPipelines = QStringLiteral("/v1/pipelines");

QString pipelinePath(const QString &id)
{
    return kPipelines + QLatin1Char('/') + checkedPipelineId(id);
}

QString runtimePath(const QString &id)
{
    return QStringLiteral("/v1/runtimes/") + checkedPipelineId(id);
}

QString sharedPipelinePath(const QString &code)
{
    return QStringLiteral("/v1/pipelines/share/") + checkedShareCode(code);
}

QString shareSettingsPath(const QString &id)
{
    return QStringLiteral("/v1/share/") + checkedPipelineId(id);
}

// A status other than 200 and 404 of a read the caller cannot go on without: the user is told (a
// second time for a 5xx, which the client has already shown), and the read fails without a text.
QCoro::Task<void> refuseRead(QObject *context, const HttpResponse &response)
{
    co_await showServiceError(context, response.text());
    throw StoreError(QString());
}

} // namespace

RemotePipelineStore::RemotePipelineStore(std::shared_ptr<ApiClient> apiClient) : m_apiClient(std::move(apiClient)) { }

std::shared_ptr<RemotePipelineStore> RemotePipelineStore::create(std::shared_ptr<ApiClient> apiClient)
{
    return std::shared_ptr<RemotePipelineStore>(new RemotePipelineStore(std::move(apiClient)));
}

QCoro::Task<QList<Pipeline>> RemotePipelineStore::listPipelines(QObject *context)
{
    const auto self = shared_from_this();
    const HttpResponse response = co_await m_apiClient->apiGet(context, kPipelines);
    const Json list = parseJsonDocument(response.body);
    if (!list.is_array())
        throw JsonReadError(
            QString(),
            QStringLiteral("the pipeline list must be an array, not %1").arg(JsonObjectReader::kindName(list)));
    QList<Pipeline> pipelines;
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            pipelines.append(remotePipelineRecordFromJson(list[i]).data);
        } catch (const std::exception &e) {
            printServiceLine(QStringLiteral("Pipeline %1 of the backend's list cannot be read and is left out: %2")
                                 .arg(i)
                                 .arg(QString::fromUtf8(e.what())));
        }
    }
    co_return pipelines;
}

QCoro::Task<QString> RemotePipelineStore::createPipeline(QObject *context, Pipeline pipeline)
{
    const auto self = shared_from_this();
    const QString id = checkedPipelineId(pipeline.id);
    Json body = Json::object();
    body["id"] = jsonOf(id);
    body["data"] = pipelineToJson(pipeline);
    const HttpResponse response = co_await m_apiClient->apiPost(context, kPipelines, jsonText(body));
    co_return response.accepted() ? id : QString();
}

QCoro::Task<bool> RemotePipelineStore::updatePipeline(QObject *context, Pipeline pipeline)
{
    const auto self = shared_from_this();
    const QString path = pipelinePath(pipeline.id);
    const QString body = jsonText(pipelineToJson(pipeline));
    const HttpResponse response = co_await m_apiClient->apiPost(context, path, body);
    co_return response.accepted();
}

QCoro::Task<bool> RemotePipelineStore::deletePipeline(QObject *context, QString pipelineId)
{
    const auto self = shared_from_this();
    const HttpResponse response = co_await m_apiClient->apiDelete(context, pipelinePath(pipelineId));
    co_return response.accepted();
}

QCoro::Task<RuntimeRecord> RemotePipelineStore::loadRuntime(QObject *context, QString pipelineId)
{
    const auto self = shared_from_this();
    const QPointer<QObject> caller(context);
    const QString path = runtimePath(pipelineId);
    const HttpResponse response = co_await m_apiClient->apiGet(context, path);
    if (response.statusCode == 200)
        co_return runtimeRecordFromJson(parseJsonDocument(response.body));
    if (response.statusCode == 404) {
        RuntimeRecord record = defaultRuntimeRecord();
        co_await m_apiClient->apiPost(caller.data(), path, jsonText(runtimeRecordToJson(record)));
        co_return record;
    }
    co_await refuseRead(caller.data(), response);
    co_return RuntimeRecord(); // not reached: refuseRead throws
}

QCoro::Task<bool> RemotePipelineStore::saveRuntime(QObject *context, QString pipelineId, RuntimeRecord record)
{
    const auto self = shared_from_this();
    const QString path = runtimePath(pipelineId);
    const QString body = jsonText(runtimeRecordToJson(record));
    const HttpResponse response = co_await m_apiClient->apiPost(context, path, body);
    co_return response.accepted();
}

QCoro::Task<SharedPipeline> RemotePipelineStore::loadSharedPipeline(QObject *context, QString shareCode)
{
    const auto self = shared_from_this();
    const HttpResponse response = co_await m_apiClient->apiGet(context, sharedPipelinePath(shareCode));
    const Json document = parseJsonDocument(response.body);
    const JsonObjectReader r(document);
    SharedPipeline shared;
    shared.detail = r.nested(r.requiredObject("data"), "data", pipelineFromJson);
    shared.detail.id.clear();
    shared.share = r.nested(r.requiredObject("share"), "share", shareSettingsFromJson);
    co_return shared;
}

QCoro::Task<QString> RemotePipelineStore::createShareCode(QObject *context, QString pipelineId)
{
    const auto self = shared_from_this();
    const QString path = pipelinePath(pipelineId) + QStringLiteral("/share");
    const HttpResponse response = co_await m_apiClient->apiPost(context, path);
    // A refused request gives no code, whatever its body holds, so that it is never shown as one.
    if (!response.accepted())
        co_return QString();
    const Json document = parseJsonDocument(response.body);
    const JsonObjectReader r(document);
    const Json *token = r.find("token");
    co_return token && token->is_string() ? fromJsonText(*token) : QString();
}

QCoro::Task<bool> RemotePipelineStore::redeemShareCode(QObject *context, QString shareCode)
{
    const auto self = shared_from_this();
    const HttpResponse response = co_await m_apiClient->apiPost(context, sharedPipelinePath(shareCode));
    co_return response.accepted();
}

QCoro::Task<ShareSettings> RemotePipelineStore::loadShareSettings(QObject *context, QString pipelineId)
{
    const auto self = shared_from_this();
    const QPointer<QObject> caller(context);
    const HttpResponse response = co_await m_apiClient->apiGet(context, shareSettingsPath(pipelineId));
    if (response.statusCode == 200)
        co_return shareSettingsFromJson(parseJsonDocument(response.body));
    if (response.statusCode == 404)
        co_return defaultShareSettings(kDefaultShareRowCount);
    co_await refuseRead(caller.data(), response);
    co_return ShareSettings(); // not reached: refuseRead throws
}

QCoro::Task<bool> RemotePipelineStore::saveShareSettings(QObject *context, QString pipelineId, ShareSettings settings)
{
    const auto self = shared_from_this();
    const QString path = shareSettingsPath(pipelineId);
    const QString body = jsonText(shareSettingsToJson(settings));
    const HttpResponse response = co_await m_apiClient->apiPost(context, path, body);
    co_return response.accepted();
}

} // namespace qv
