#pragma once

#include "services/pipeline_store.h"

#include <memory>

namespace qv {

class ApiClient;

// The pipelines of a logged-in user (and of the shared mode), in the backend through the REST
// client, which shows error statuses over the caller's context and runs the 401 rule. The store
// keeps nothing itself. Writes give whether the backend took them (a 2xx answer).
class RemotePipelineStore final : public PipelineStore {
public:
    static std::shared_ptr<RemotePipelineStore> create(std::shared_ptr<ApiClient> apiClient);

    const std::shared_ptr<ApiClient> &apiClient() const { return m_apiClient; }

    // GET "/v1/pipelines": the backend's array in its order; an element that cannot be read is
    // left out (printed). An answer that is not an array fails with the decoding error.
    QCoro::Task<QList<Pipeline>> listPipelines(QObject *context) override;
    QCoro::Task<QString> createPipeline(QObject *context, Pipeline pipeline) override;
    QCoro::Task<bool> updatePipeline(QObject *context, Pipeline pipeline) override;
    QCoro::Task<bool> deletePipeline(QObject *context, QString pipelineId) override;
    // 200: the stored record; 404: the default record, stored (POST) and returned; any other status
    // shows the error dialog and throws StoreError("").
    QCoro::Task<RuntimeRecord> loadRuntime(QObject *context, QString pipelineId) override;
    QCoro::Task<bool> saveRuntime(QObject *context, QString pipelineId, RuntimeRecord record) override;
    QCoro::Task<SharedPipeline> loadSharedPipeline(QObject *context, QString shareCode) override;
    // The answer's "token"; "" when it is missing or null, or the backend refused the request.
    QCoro::Task<QString> createShareCode(QObject *context, QString pipelineId) override;
    QCoro::Task<bool> redeemShareCode(QObject *context, QString shareCode) override;
    // 200: the stored settings; 404: the defaults (row count 100), not stored; otherwise as loadRuntime.
    QCoro::Task<ShareSettings> loadShareSettings(QObject *context, QString pipelineId) override;
    QCoro::Task<bool> saveShareSettings(QObject *context, QString pipelineId, ShareSettings settings) override;

    static constexpr int kDefaultShareRowCount = 100;

private:
    explicit RemotePipelineStore(std::shared_ptr<ApiClient> apiClient);

    std::shared_ptr<ApiClient> m_apiClient;
};

} // namespace qv
