#pragma once

#include "services/pipeline_store.h"

#include <memory>

namespace qv {

class PreferencesClient;

// The pipelines of a logged-out user, in the preferences: "ids" (the list of pipeline ids in the
// order they were created), one entry per pipeline id holding its JSON text (without id and uid),
// and "runtime-" + id holding its run record. Share settings and codes are not kept: the share
// operations answer defaults (row count 10) and store nothing.
//
// Every local store of a run works on the session's one PreferencesClient, so two stores never
// hold different lists of ids. Each write is awaited: a write the host cannot persist fails the
// operation with the platform's message. A stored pipeline that cannot be read is left out of the
// list (the failure printed, the entry kept).
class LocalPipelineStore final : public PipelineStore {
public:
    static std::shared_ptr<LocalPipelineStore> create(std::shared_ptr<PreferencesClient> preferences);

    // False until the first operation has loaded the preferences.
    bool isLoaded() const { return m_loaded; }
    const std::shared_ptr<PreferencesClient> &preferences() const { return m_preferences; }

    QCoro::Task<QList<Pipeline>> listPipelines(QObject *context) override;
    QCoro::Task<QString> createPipeline(QObject *context, Pipeline pipeline) override;
    QCoro::Task<bool> updatePipeline(QObject *context, Pipeline pipeline) override;
    QCoro::Task<bool> deletePipeline(QObject *context, QString pipelineId) override;
    QCoro::Task<RuntimeRecord> loadRuntime(QObject *context, QString pipelineId) override;
    QCoro::Task<bool> saveRuntime(QObject *context, QString pipelineId, RuntimeRecord record) override;
    QCoro::Task<SharedPipeline> loadSharedPipeline(QObject *context, QString shareCode) override;
    QCoro::Task<QString> createShareCode(QObject *context, QString pipelineId) override;
    QCoro::Task<bool> redeemShareCode(QObject *context, QString shareCode) override;
    QCoro::Task<ShareSettings> loadShareSettings(QObject *context, QString pipelineId) override;
    QCoro::Task<bool> saveShareSettings(QObject *context, QString pipelineId, ShareSettings settings) override;

    static constexpr int kDefaultShareRowCount = 10;

private:
    explicit LocalPipelineStore(std::shared_ptr<PreferencesClient> preferences);

    // The first-use step: loads the preferences and creates an empty "ids" list when there is none.
    QCoro::Task<void> ensureLoaded();

    std::shared_ptr<PreferencesClient> m_preferences;
    bool m_loaded = false;
};

} // namespace qv
