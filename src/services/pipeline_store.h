#pragma once

#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "core/model/share_settings.h"
#include "core/model/shared_pipeline.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace qv {

// A store operation that cannot be done. An empty message means the user has already been shown
// why (the error dialog); callers then only stop what they were doing.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(QString message) : std::runtime_error(message.toStdString()), m_message(std::move(message)) { }
    // A failure the user has been shown: message() is empty, what() keeps the reason for the log.
    static StoreError shown(const QString &reason)
    {
        StoreError e(reason);
        e.m_message.clear();
        return e;
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Where pipelines, their run records and their share settings live: the preferences while logged
// out (LocalPipelineStore), the backend once logged in (RemotePipelineStore). Every operation takes
// the caller's view context first (null or gone: nothing is shown, failures are printed). Writes
// tell whether the store took them (createPipeline gives the new id, or "" when it was refused).
// Ids and share codes that are not URL-safe throw StoreError before anything is sent or stored.
//
// Shared-owned: a pending operation keeps its store alive, so the session may switch stores (log
// in, log out) while an answer is awaited.
class PipelineStore : public std::enable_shared_from_this<PipelineStore> {
public:
    virtual ~PipelineStore() = default;

    virtual QCoro::Task<QList<Pipeline>> listPipelines(QObject *context) = 0;
    virtual QCoro::Task<QString> createPipeline(QObject *context, Pipeline pipeline) = 0;
    virtual QCoro::Task<bool> updatePipeline(QObject *context, Pipeline pipeline) = 0;
    virtual QCoro::Task<bool> deletePipeline(QObject *context, QString pipelineId) = 0;
    virtual QCoro::Task<RuntimeRecord> loadRuntime(QObject *context, QString pipelineId) = 0;
    virtual QCoro::Task<bool> saveRuntime(QObject *context, QString pipelineId, RuntimeRecord record) = 0;
    virtual QCoro::Task<SharedPipeline> loadSharedPipeline(QObject *context, QString shareCode) = 0;
    virtual QCoro::Task<QString> createShareCode(QObject *context, QString pipelineId) = 0;
    virtual QCoro::Task<bool> redeemShareCode(QObject *context, QString shareCode) = 0;
    virtual QCoro::Task<ShareSettings> loadShareSettings(QObject *context, QString pipelineId) = 0;
    virtual QCoro::Task<bool> saveShareSettings(QObject *context, QString pipelineId, ShareSettings settings) = 0;
};

// The share settings of a pipeline that has none: not shared, file input, cloning allowed, no
// preset variables, `rowCount` rows (10 in the local store, 100 from the backend).
ShareSettings defaultShareSettings(int rowCount);

// `id` as a path segment or preference key: throws StoreError unless it is made of the URL-safe
// characters of newId() ("A-Z a-z 0-9 - _").
QString checkedPipelineId(const QString &id);
// `code` percent-encoded as a path segment: throws StoreError unless it is made of letters, digits
// and "-._~:+=" (demo codes are Base64 followed by ":1") and is not "." or "..".
QString checkedShareCode(const QString &code);

} // namespace qv
