/*
 * Keeps pipelines and their run records as text entries in the preferences, beside a list of ids
 * that sets which pipelines are shown and in what order. The pipeline and run record operations
 * check any id they are given, then wait for ensureLoaded(), and only then read or write entries.
 * An entry and the list are separate writes, so either can succeed without the other, and the
 * order of the two in creation and deletion decides what a failure leaves behind. The share
 * operations touch no storage and answer fixed values.
 */
#include "services/local_pipeline_store.h"

#include "platform/clients/preferences_client.h"
#include "services/service_json.h"
#include "services/service_ui.h"

#include <exception>

namespace qv {

namespace {

const QString kIdsKey = QStringLiteral("ids");

QString runtimeKey(const QString &id)
{
    return QStringLiteral("runtime-") + id;
}

} // namespace

LocalPipelineStore::LocalPipelineStore(std::shared_ptr<PreferencesClient> preferences)
    : m_preferences(std::move(preferences))
{ }

std::shared_ptr<LocalPipelineStore> LocalPipelineStore::create(std::shared_ptr<PreferencesClient> preferences)
{
    return std::shared_ptr<LocalPipelineStore>(new LocalPipelineStore(std::move(preferences)));
}

QCoro::Task<void> LocalPipelineStore::ensureLoaded()
{
    if (m_loaded)
        co_return;
    if (!m_preferences->isLoaded())
        co_await m_preferences->load();
    if (!m_preferences->getStringList(kIdsKey))
        co_await m_preferences->setStringList(kIdsKey, {});
    // Set only after both waits: if either throws, the flag stays false and the next operation
    // tries again.
    m_loaded = true;
}

QCoro::Task<QList<Pipeline>> LocalPipelineStore::listPipelines(QObject *)
{
    // This copy lives in the coroutine's frame, so the store and its m_preferences outlast every
    // wait even if the caller lets go.
    const auto self = shared_from_this();
    co_await ensureLoaded();
    QList<Pipeline> pipelines;
    for (const QString &id : m_preferences->getStringList(kIdsKey).value_or(QStringList())) {
        const std::optional<QString> text = m_preferences->getString(id);
        // An id can be listed without an entry, as when a deletion removed the entry and then
        // failed to rewrite the list.
        if (!text)
            continue;
        try {
            Pipeline pipeline = readPipelineDocument(text->toUtf8());
            pipeline.id = id;
            pipeline.uid = id;
            pipelines.append(std::move(pipeline));
        } catch (const std::exception &e) {
            printServiceLine(QStringLiteral("The stored pipeline \"%1\" cannot be read and is left out: %2")
                                 .arg(id, QString::fromUtf8(e.what())));
        }
    }
    co_return pipelines;
}

QCoro::Task<QString> LocalPipelineStore::createPipeline(QObject *, Pipeline pipeline)
{
    const auto self = shared_from_this();
    const QString id = checkedPipelineId(pipeline.id);
    // Written before anything is stored: a pipeline without a JSON form leaves the store untouched.
    const QString text = jsonText(pipelineToJson(pipeline));
    co_await ensureLoaded();
    co_await m_preferences->setString(id, text);
    // Read after the wait, so that creations under way at the same time all end up in the list.
    QStringList ids = m_preferences->getStringList(kIdsKey).value_or(QStringList());
    ids.append(id);
    // C++ allows no co_await inside a catch handler, so the failure is kept here and the cleanup
    // runs after the block.
    std::exception_ptr refused;
    try {
        co_await m_preferences->setStringList(kIdsKey, ids);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        // A pipeline the list does not name is never shown again: its entry goes too, if it can.
        try {
            co_await m_preferences->remove(id);
        } catch (...) {
        }
        // The caller gets the list's failure, even when removing the entry failed too.
        std::rethrow_exception(refused);
    }
    co_return id;
}

QCoro::Task<bool> LocalPipelineStore::updatePipeline(QObject *, Pipeline pipeline)
{
    const auto self = shared_from_this();
    const QString id = checkedPipelineId(pipeline.id);
    // The list of ids stays as it is, since an update changes neither which pipelines exist nor
    // their order.
    const QString text = jsonText(pipelineToJson(pipeline));
    co_await ensureLoaded();
    co_await m_preferences->setString(id, text);
    co_return true;
}

QCoro::Task<bool> LocalPipelineStore::deletePipeline(QObject *, QString pipelineId)
{
    const auto self = shared_from_this();
    const QString id = checkedPipelineId(pipelineId);
    co_await ensureLoaded();
    co_await m_preferences->remove(id);
    co_await m_preferences->remove(runtimeKey(id));
    // Read after both removals, so that an id added during those waits is not lost when the list
    // is written back.
    QStringList ids = m_preferences->getStringList(kIdsKey).value_or(QStringList());
    if (ids.removeOne(id))
        co_await m_preferences->setStringList(kIdsKey, ids);
    co_return true;
}

QCoro::Task<RuntimeRecord> LocalPipelineStore::loadRuntime(QObject *, QString pipelineId)
{
    const auto self = shared_from_this();
    const QString key = runtimeKey(checkedPipelineId(pipelineId));
    co_await ensureLoaded();
    // Only a missing entry leads to the default below. A failure to read a stored record goes to
    // the caller, and the entry is not overwritten.
    if (const std::optional<QString> text = m_preferences->getString(key))
        co_return runtimeRecordFromJson(parseJsonDocument(text->toUtf8()));
    RuntimeRecord record = defaultRuntimeRecord();
    co_await m_preferences->setString(key, jsonText(runtimeRecordToJson(record)));
    co_return record;
}

QCoro::Task<bool> LocalPipelineStore::saveRuntime(QObject *, QString pipelineId, RuntimeRecord record)
{
    const auto self = shared_from_this();
    const QString key = runtimeKey(checkedPipelineId(pipelineId));
    const QString text = jsonText(runtimeRecordToJson(record));
    co_await ensureLoaded();
    co_await m_preferences->setString(key, text);
    co_return true;
}

QCoro::Task<SharedPipeline> LocalPipelineStore::loadSharedPipeline(QObject *, QString)
{
    // The code is ignored: the answer is a default-built pipeline with default share settings.
    SharedPipeline shared;
    shared.share = defaultShareSettings(kDefaultShareRowCount);
    co_return shared;
}

QCoro::Task<QString> LocalPipelineStore::createShareCode(QObject *, QString)
{
    co_return QString();
}

QCoro::Task<bool> LocalPipelineStore::redeemShareCode(QObject *, QString)
{
    co_return false;
}

QCoro::Task<ShareSettings> LocalPipelineStore::loadShareSettings(QObject *, QString)
{
    co_return defaultShareSettings(kDefaultShareRowCount);
}

QCoro::Task<bool> LocalPipelineStore::saveShareSettings(QObject *, QString, ShareSettings)
{
    co_return false;
}

} // namespace qv
