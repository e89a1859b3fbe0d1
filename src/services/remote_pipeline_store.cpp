#include "services/remote_pipeline_store.h"

#include "core/model/json_object_reader.h"
#include "services/api_client.h"
#include "services/remote_pipeline_record.h"
#include "services/service_json.h"
#include "services/service_ui.h"

#include <QPointer>

#include <exception>
#include <optional>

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

// A status other than 200 and 404 of a read the caller cannot go on without: the user is told once
// (the client has already shown a 5xx), and the read fails as shown.
QCoro::Task<void> refuseRead(QObject *context, const HttpResponse &response)
{
    const QString message = failedAnswerText(response);
    if (response.statusCode > 499)
        throw StoreError::shown(message);
    co_await failShown(context, message);
}

struct PipelineList {
    QList<Pipeline> pipelines;
    QStringList unreadable; // why each left-out element could not be read, in list order
};

// The backend's list of the account's pipelines, {"id", "uid", "data": pipeline} each. A pipeline
// past the document limits is left out from its bytes, without being built, as one that cannot be
// read is.
PipelineList pipelineListFromAnswer(const QByteArray &body)
{
    static const std::vector<JsonItemLimit> limits = pipelineDocumentLimits({"data"});
    std::optional<std::vector<JsonListItem>> items = parseJsonList(body, limits);
    if (!items)
        throw JsonReadError(QString(),
                            QStringLiteral("the pipeline list must be an array, not %1")
                                .arg(JsonObjectReader::kindName(parseJsonDocument(body))));
    PipelineList read;
    for (std::size_t i = 0; i < items->size(); ++i) {
        try {
            if (const JsonReadError *refused = std::get_if<JsonReadError>(&(*items)[i]))
                throw *refused;
            read.pipelines.append(remotePipelineRecordFromJson(std::get<Json>((*items)[i])).data);
        } catch (const std::exception &e) {
            read.unreadable.append(QStringLiteral("pipeline %1: %2").arg(i).arg(QString::fromUtf8(e.what())));
        }
    }
    return read;
}

SharedPipeline sharedPipelineAnswerFromJson(const Json &document)
{
    const JsonObjectReader r(document);
    SharedPipeline shared;
    shared.detail = r.nested(r.requiredObject("data"), "data", pipelineFromJson);
    shared.detail.id.clear();
    shared.share = r.nested(r.requiredObject("share"), "share", shareSettingsFromJson);
    return shared;
}

// The answer to a shared pipeline's read, parsed within the document limits.
SharedPipeline sharedPipelineFromAnswer(const QByteArray &body)
{
    static const std::vector<JsonItemLimit> limits = pipelineDocumentLimits({"data"});
    return sharedPipelineAnswerFromJson(parseJsonDocument(body, limits));
}

// Why the answer to a shared pipeline's read is not one this program reads; none when it is.
std::optional<QString> unreadableSharedPipeline(const HttpResponse &response)
{
    try {
        sharedPipelineFromAnswer(response.body);
        return std::nullopt;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

QString shareTokenFromJson(const Json &document)
{
    const JsonObjectReader r(document);
    const Json *token = r.find("token");
    if (!token || !token->is_string() || token->get_ref<const std::string &>().empty())
        throw JsonReadError(QStringLiteral("token"), QStringLiteral("the answer holds no share code"));
    return fromJsonText(*token);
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
    const QPointer<QObject> caller(context);
    const HttpResponse response = co_await m_apiClient->apiGet(context, kPipelines);
    if (!response.accepted())
        co_await refuseRead(caller.data(), response);
    const PipelineList list = co_await readAnswer(caller.data(), response, &pipelineListFromAnswer);
    if (!list.unreadable.isEmpty()) {
        for (const QString &why : list.unreadable)
            printServiceLine(QStringLiteral("The backend's list holds a pipeline that cannot be read and is "
                                            "left out: %1")
                                 .arg(why));
        // Said once per list: the pipeline is not shown, and the user would not know why.
        const QString message = list.unreadable.size() == 1
            ? QStringLiteral("A pipeline of your account cannot be read and is not shown (%1).").arg(list.unreadable[0])
            : QStringLiteral("%1 pipelines of your account cannot be read and are not shown (%2, ...).")
                  .arg(list.unreadable.size())
                  .arg(list.unreadable[0]);
        co_await showServiceError(caller.data(), message);
    }
    co_return list.pipelines;
}

QCoro::Task<QString> RemotePipelineStore::createPipeline(QObject *context, Pipeline pipeline)
{
    const auto self = shared_from_this();
    const QString id = checkedPipelineId(pipeline.id);
    Json body = Json::object();
    body["id"] = jsonOf(id);
    body["data"] = pipelineToJson(pipeline);
    const QPointer<QObject> caller(context);
    const QString text = jsonText(body);
    const HttpResponse response = co_await m_apiClient->apiPost(context, kPipelines, text);
    const bool taken = co_await writeTaken(caller.data(), response);
    co_return taken ? id : QString();
}

QCoro::Task<bool> RemotePipelineStore::updatePipeline(QObject *context, Pipeline pipeline)
{
    const auto self = shared_from_this();
    const QString path = pipelinePath(pipeline.id);
    const QString body = jsonText(pipelineToJson(pipeline));
    const QPointer<QObject> caller(context);
    const HttpResponse response = co_await m_apiClient->apiPost(context, path, body);
    co_return co_await writeTaken(caller.data(), response);
}

QCoro::Task<bool> RemotePipelineStore::deletePipeline(QObject *context, QString pipelineId)
{
    const auto self = shared_from_this();
    const QPointer<QObject> caller(context);
    const QString path = pipelinePath(pipelineId);
    const HttpResponse response = co_await m_apiClient->apiDelete(context, path);
    co_return co_await writeTaken(caller.data(), response);
}

QCoro::Task<RuntimeRecord> RemotePipelineStore::loadRuntime(QObject *context, QString pipelineId)
{
    const auto self = shared_from_this();
    const QPointer<QObject> caller(context);
    const QString path = runtimePath(pipelineId);
    const HttpResponse response = co_await m_apiClient->apiGet(context, path);
    if (response.statusCode == 200)
        co_return co_await readAnswer(caller.data(), response, &runtimeRecordFromJson);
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
    const QPointer<QObject> caller(context);
    const HttpResponse response = co_await m_apiClient->apiPost(context, path, body);
    co_return co_await writeTaken(caller.data(), response);
}

QCoro::Task<SharedPipeline> RemotePipelineStore::loadSharedPipeline(QObject *context, QString shareCode)
{
    const auto self = shared_from_this();
    const QPointer<QObject> caller(context);
    const QString path = sharedPipelinePath(shareCode);
    const HttpResponse response = co_await m_apiClient->apiGet(context, path);
    // The shared page shows a link that leads nowhere on itself (a built-in demo then shows its own
    // copy); a 5xx the client has shown.
    if (!response.accepted()) {
        if (response.statusCode > 499)
            throw StoreError::shown(failedAnswerText(response));
        throw StoreError(failedAnswerText(response));
    }
    co_return co_await readAnswer(caller.data(), response, &sharedPipelineFromAnswer);
}

QCoro::Task<QString> RemotePipelineStore::createShareCode(QObject *context, QString pipelineId)
{
    const auto self = shared_from_this();
    const QPointer<QObject> caller(context);
    const QString path = pipelinePath(pipelineId) + QStringLiteral("/share");
    const HttpResponse response = co_await m_apiClient->apiPost(context, path);
    // A refused request gives no code, whatever its body holds, so that it is never shown as one.
    if (!response.accepted())
        throw StoreError::shown(failedAnswerText(response));
    co_return co_await readAnswer(caller.data(), response, &shareTokenFromJson);
}

QCoro::Task<bool> RemotePipelineStore::redeemShareCode(QObject *context, QString shareCode)
{
    const auto self = shared_from_this();
    const QPointer<QObject> caller(context);
    const QString path = sharedPipelinePath(shareCode);
    // The backend copies the shared document as it is: one this program cannot read would become a
    // pipeline of the account that no list shows, so it is read first and refused by name.
    const HttpResponse shared = co_await m_apiClient->apiGet(context, path);
    if (!shared.accepted()) {
        // A 5xx the client has shown; a code the backend does not know is said here.
        if (shared.statusCode < 500) {
            const QString message = failedAnswerText(shared);
            co_await showServiceError(caller.data(), message);
        }
        co_return false;
    }
    if (const std::optional<QString> why = unreadableSharedPipeline(shared)) {
        const QString message = looksLikeMarkup(shared.body)
            ? unreadableAnswerText(shared, *why)
            : QStringLiteral("The pipeline shared under this code cannot be read, so it was not added: %1").arg(*why);
        co_await showServiceError(caller.data(), message);
        co_return false;
    }
    const HttpResponse response = co_await m_apiClient->apiPost(caller.data(), path);
    co_return co_await writeTaken(caller.data(), response);
}

QCoro::Task<ShareSettings> RemotePipelineStore::loadShareSettings(QObject *context, QString pipelineId)
{
    const auto self = shared_from_this();
    const QPointer<QObject> caller(context);
    const HttpResponse response = co_await m_apiClient->apiGet(context, shareSettingsPath(pipelineId));
    if (response.statusCode == 200)
        co_return co_await readAnswer(caller.data(), response, &shareSettingsFromJson);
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
    const QPointer<QObject> caller(context);
    const HttpResponse response = co_await m_apiClient->apiPost(context, path, body);
    co_return co_await writeTaken(caller.data(), response);
}

} // namespace qv
