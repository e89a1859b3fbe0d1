/*
 * Sets up a stored pipeline and a session, then lets a test drive the editor through the widgets
 * of the topmost route. The test and the editor share one Pipeline object, while stored() reads
 * the store's own view, so a test can tell an edit in memory from one that was written. The usual
 * order is open(), then click() and type(), then settleWrites() before looking at stored(). A test
 * that needs another pipeline changes the shared object before open().
 */
#pragma once

// A pipeline editor on a real local store over the in-memory platform, with a fake file chooser
// and an initialised analytics logger whose events the platform records.

#include "app/editor/pipeline_editor.h"
#include "core/model/add_column_config.h"
#include "core/model/filter_config.h"
#include "platform/clients/analytics_client.h"
#include "platform/clients/preferences_client.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "services/local_pipeline_store.h"
#include "support/await_task.h"
#include "support/fake_platform.h"
#include "support/services/fake_file_chooser.h"
#include "support/widget_test_helpers.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/tab_controller.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

namespace qv::test {

// Without an id the name serves as id, so stages in tests can refer to col("b") simply as "b".
inline ColumnDefinition col(const QString &name, ColumnType type = ColumnType::text, const QString &id = {})
{
    return ColumnDefinition(name, type, id.isEmpty() ? name : id);
}

// The default config has to be set first: it puts an AddColumnConfig into the stage, which
// std::get then needs to find there.
inline Stage addColumnStage(const QString &name, const QString &columnName, const QString &id)
{
    Stage s;
    s.name = name;
    defaultStageConfig(s, StageType::addColumn);
    std::get<AddColumnConfig>(*s.config).column = col(columnName, ColumnType::text, id);
    return s;
}

// A filter keeping rows whose column `id` equals "x": invalid where the column does not reach it.
inline Stage filterOn(const QString &name, const QString &id)
{
    Stage s;
    s.name = name;
    defaultStageConfig(s, StageType::filter);
    FilterCondition leaf;
    leaf.columnId = id;
    leaf.value = QStringLiteral("x");
    std::get<FilterConfig>(*s.config).condition.conditions.push_back(leaf);
    return s;
}

inline Stage sortStage(const QString &name)
{
    Stage s;
    s.name = name;
    defaultStageConfig(s, StageType::sort);
    return s;
}

class EditorFixture : public NavigatorFixture {
protected:
    // The pipeline is stored before a test body runs, so stored() finds it and the editor's later
    // writes change an existing entry. It starts with columns a, b, c and one variable whose name
    // "v" differs from its id "var1".
    void SetUp() override
    {
        NavigatorFixture::SetUp();
        awaitTask(analytics->initAnalytics());
        session = createAppSession(store, nullptr, nullptr, preferences, nullptr, nullptr, chooser, analytics);
        pipeline = std::make_shared<Pipeline>();
        pipeline->id = QStringLiteral("pipe01");
        pipeline->name = QStringLiteral("Orders");
        pipeline->input.columns = {col("a"), col("b"), col("c")};
        pipeline->input.variables = {col("v", ColumnType::text, QStringLiteral("var1"))};
        awaitTask(store->createPipeline(nullptr, *pipeline));
    }

    void TearDown() override
    {
        // Cleared before the base teardown, so that no helper can reach a page that may be gone by
        // then.
        editor = nullptr;
        NavigatorFixture::TearDown();
    }

    // Opens the editor as a full page (or, `wide`, embedded on a page).
    PipelineEditor *open(bool wide = false)
    {
        PipelineEditor::Fields f;
        f.pipeline = pipeline;
        f.session = session;
        f.asDialog = wide;
        if (!wide)
            f.title = pipeline->name;
        editor = new PipelineEditor(f);
        nav->push(editor, RouteSpec{});
        settle();
        return editor;
    }

    void showTab(int index)
    {
        editor->tabController()->setIndex(index);
        settle();
    }

    // Returns a copy, found by id. A missing pipeline fails the test, and the empty one returned
    // only lets the caller go on.
    Pipeline stored()
    {
        for (const Pipeline &p : awaitTask(store->listPipelines(nullptr)))
            if (p.id == pipeline->id)
                return p;
        ADD_FAILURE() << "pipeline not stored";
        return {};
    }

    QStringList events() const { return platform.eventNames(); }

    // The named widget of the topmost route.
    template <typename T = QWidget>
    T *top(const QString &name)
    {
        return topRouteChild<T>(*nav, name);
    }

    // A failed ASSERT here leaves only this helper, not the calling test. A disabled button
    // ignores click(), so a test that cares checks isEnabled() itself.
    void click(const QString &name)
    {
        auto *b = top<QAbstractButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        b->click();
        settle();
    }

    // Replaces the whole text; an empty `text` leaves the field empty. `name` may be the line edit
    // itself or a widget that contains one.
    void type(const QString &name, const QString &text)
    {
        QWidget *w = top(name);
        ASSERT_TRUE(w) << name.toStdString();
        auto *edit = qobject_cast<QLineEdit *>(w);
        if (!edit)
            edit = w->findChild<QLineEdit *>();
        ASSERT_TRUE(edit);
        // Typed as a user does: fields that tell edits from programmatic changes see an edit.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        settle();
    }

    // Empty when the topmost route shows no error label.
    QString errorShown()
    {
        auto *label = top<QLabel>(QStringLiteral("errorMessage"));
        return label ? label->text() : QString();
    }

    // Looks through all routes, since a progress overlay may lie below another route.
    bool overlayOpen() const
    {
        for (Route *r : nav->routes())
            if (r->kind() == RouteKind::Progress)
                return true;
        return false;
    }

    // Waits until the writes of the editor have reached the store.
    void settleWrites()
    {
        // A null editor counts as idle, so this also works before open(). Settling comes last, to
        // let the screen catch up with the finished writes.
        waitUntil([&] { return !editor || !editor->link().writes->busy(); });
        settle();
    }

    // The order of these members matters: preferences and analytics take the platform's messenger,
    // and the store takes preferences. Members are destroyed in reverse, so the platform outlives
    // the fixture's references to its clients.
    FakePlatform platform;
    std::shared_ptr<PreferencesClient> preferences = std::make_shared<PreferencesClient>(platform.messenger());
    std::shared_ptr<LocalPipelineStore> store = LocalPipelineStore::create(preferences);
    std::shared_ptr<AnalyticsLogger> analytics =
        std::make_shared<AnalyticsLogger>(std::make_shared<AnalyticsClient>(platform.messenger()), AnalyticsOptions{});
    std::shared_ptr<FakeFileChooser> chooser = std::make_shared<FakeFileChooser>();
    std::shared_ptr<AppSession> session;
    std::shared_ptr<Pipeline> pipeline;
    PipelineEditor *editor = nullptr;
};

} // namespace qv::test
