/*
 * Prepares what a run needs before each test: a stored pipeline of three number filters with one
 * CSV export, and a session over the same store, chooser and analytics that the test holds.
 * valuesFor() then loads CSV bytes, matches their headers to the pipeline's columns and bundles
 * the result for the dialog or the wizard. The pipeline is shared and not copied into those
 * values, so tests change its stages and exports before they open a screen. Widgets are found by
 * object name in the topmost route, so the same helpers serve each page and any question shown
 * over it.
 */
#pragma once

// The run screens over a real local store on the in-memory platform, with a fake file chooser, an
// initialised analytics logger whose events the platform records, and the staging directory in a
// temporary folder.

#include "core/model/filter_config.h"
#include "core/model/pipeline.h"
#include "platform/clients/analytics_client.h"
#include "platform/clients/preferences_client.h"
#include "runtime/ui/run_platform.h"
#include "runtime/ui/run_wizard.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "services/local_pipeline_store.h"
#include "support/await_task.h"
#include "support/fake_platform.h"
#include "support/services/fake_file_chooser.h"
#include "support/widget_test_helpers.h"
#include "tables/import/column_matcher.h"
#include "tables/import/input_source.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace qv::test {

inline ColumnDefinition column(const QString &name, ColumnType type = ColumnType::text, const QString &id = {})
{
    // Without an id the name serves as one, so the columns made in SetUp have the ids "name" and
    // "n" that keepFrom and csvExport refer to.
    return ColumnDefinition(name, type, id.isEmpty() ? name : id);
}

// Keeps the rows whose number column "n" is at least `value`.
inline Stage keepFrom(const QString &name, const QString &value, std::optional<QString> saveAs = std::nullopt)
{
    FilterCondition leaf;
    leaf.columnId = QStringLiteral("n");
    leaf.operator_ = Operator::numGte;
    leaf.value = value;
    FilterConfig config;
    config.condition.conditions = {leaf};
    Stage stage;
    stage.name = name;
    stage.type = StageType::filter;
    stage.config = config;
    // With a table name the kept rows go to that table, and applyMain is turned off so that the
    // main table is not narrowed as well.
    if (saveAs) {
        stage.saveAs = saveAs;
        stage.applyMain = false;
    }
    return stage;
}

// A stage without a configuration: the run fails on it.
inline Stage broken(const QString &name)
{
    Stage stage;
    stage.name = name;
    // Only the type is set. `config` stays empty, and the run stops with a message that names the
    // stage.
    stage.type = StageType::sort;
    return stage;
}

// An empty `table` means the main table. `fileName` has no extension: "result" comes out as
// "result.csv". The table must have the columns "name" and "n".
inline ExportSpec csvExport(const QString &table, const QString &fileName)
{
    ExportSpec spec(table, QStringLiteral("csv"));
    spec.fileName = fileName;
    spec.configs = {ExportColumnConfig(QStringLiteral("name")), ExportColumnConfig(QStringLiteral("n"))};
    return spec;
}

class RunFixture : public NavigatorFixture {
protected:
    void SetUp() override
    {
        NavigatorFixture::SetUp();
        ASSERT_TRUE(temp.isValid());
        // Inside the temporary folder, so staged files that a test leaves behind vanish with it.
        platform.temporaryDirectory = temp.path() + QStringLiteral("/tmp");
        QDir().mkpath(platform.temporaryDirectory);
        // Points the run code at this test's platform. It has to happen before anything asks for
        // the staging directory.
        setRunPlatform(platform.messenger());
        awaitTask(analytics->initAnalytics());
        session = createAppSession(store, nullptr, nullptr, preferences, nullptr, nullptr, chooser, analytics);
        pipeline = std::make_shared<Pipeline>();
        pipeline->id = QStringLiteral("pipe01");
        pipeline->name = QStringLiteral("Orders");
        pipeline->input.columns = {column(QStringLiteral("name")), column(QStringLiteral("n"), ColumnType::number)};
        // Each filter works on what the one before it left: the default rows 1 to 5 shrink to
        // four, then three, then two.
        pipeline->stages = {keepFrom(QStringLiteral("Keep 2+"), QStringLiteral("2")),
                            keepFrom(QStringLiteral("Keep 3+"), QStringLiteral("3")),
                            keepFrom(QStringLiteral("Keep 4+"), QStringLiteral("4"))};
        pipeline->exports = {csvExport(QString(), QStringLiteral("result"))};
        awaitTask(store->createPipeline(nullptr, *pipeline));
    }

    void TearDown() override
    {
        // The base class goes first, and what is still pending then settles while the platform,
        // the store and the temporary folder are alive.
        NavigatorFixture::TearDown();
        settle();
    }

    // A loaded CSV source with its load settings applied.
    static std::shared_ptr<InputSource> csvSource(const QByteArray &bytes)
    {
        // release() gives up the awaited pointer, and the shared_ptr becomes the source's only
        // owner.
        std::shared_ptr<InputSource> source(
            awaitTask(loadInputSource(QStringLiteral("csv"), std::make_unique<BufferByteStream>(bytes))).release());
        source->applyLoadConfig(LoadConfig());
        return source;
    }

    // The five values of a run over `bytes`, mapped by header name.
    SharedRunValues valuesFor(const QByteArray &bytes = "name,n\na,1\nb,2\nc,3\nd,4\ne,5\n")
    {
        // A fresh record for each call, so a second run in the same test starts without the first
        // one's callbacks or column matches.
        auto record = std::make_shared<RuntimeRecord>(defaultRuntimeRecord());
        std::shared_ptr<InputSource> source = csvSource(bytes);
        initColumnMatcher(pipeline->input.columns, *record, source->headers(), nullptr);
        return SharedRunValues{pipeline, record, source, session, false, root};
    }

    QStringList events() const { return platform.eventNames(); }

    // The named widget of the topmost route.
    template <typename T = QWidget>
    T *top(const QString &name)
    {
        return topRouteChild<T>(*nav, name);
    }

    void click(const QString &name)
    {
        auto *b = top<QAbstractButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        // Clicking a disabled button does nothing in Qt, so without this check the test would fail
        // later, at some wait, with no hint of the cause.
        ASSERT_TRUE(b->isEnabled()) << name.toStdString();
        b->click();
        settle();
    }

    QString errorShown()
    {
        auto *label = top<QLabel>(QStringLiteral("errorMessage"));
        // Empty while no error is shown, which lets tests poll this until the message appears.
        return label ? label->text() : QString();
    }

    // This copy's staging folder, under the fake platform's temporary directory.
    QString staging() const { return awaitTask(stagingDirectory()); }

    QTemporaryDir temp;
    // Declared before the clients below, whose initialisers take its messenger: members are built
    // in this order and destroyed in reverse, so the platform outlives them.
    FakePlatform platform;
    std::shared_ptr<PreferencesClient> preferences = std::make_shared<PreferencesClient>(platform.messenger());
    std::shared_ptr<LocalPipelineStore> store = LocalPipelineStore::create(preferences);
    std::shared_ptr<AnalyticsLogger> analytics =
        std::make_shared<AnalyticsLogger>(std::make_shared<AnalyticsClient>(platform.messenger()), AnalyticsOptions{});
    std::shared_ptr<FakeFileChooser> chooser = std::make_shared<FakeFileChooser>();
    std::shared_ptr<AppSession> session;
    std::shared_ptr<Pipeline> pipeline;
};

} // namespace qv::test
