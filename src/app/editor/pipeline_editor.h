#pragma once

#include "app/editor/editor_link.h"
#include "app/editor/stage_test.h"
#include "core/model/pipeline.h"
#include "core/model/schema_context.h"
#include "ui/common/add_action.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AppSession;
class TabController;

// The frame in which a pipeline is edited: "Input", "Stages" and "Output", with the add menu of
// the shown tab. It edits the live pipeline and stores every confirmed change at once; before
// every build it works out what each stage sees, and marks "Stages" and "Output" red when they do
// not validate.
class PipelineEditor : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::shared_ptr<Pipeline> pipeline;
        std::shared_ptr<AppSession> session;
        // The store the pipeline was listed from, where its edits go; null: the session's current.
        std::shared_ptr<PipelineStore> store;
        std::optional<QString> title; // none when embedded
        bool asDialog = false;        // embedded in the wide layout
        // The parent's rebuild, called after each change a tab reports; none for the full page.
        std::function<void(std::function<void()>)> onChanged;
    };

    explicit PipelineEditor(Fields fields, QWidget *parent = nullptr);

    // The change callback of the tabs: rebuilds, then tells the parent with an action that does
    // nothing.
    void onPipelineChanged();
    void rebuild();
    // The master-detail view selected another pipeline: the open tab stays, the test input goes.
    void setPipeline(std::shared_ptr<Pipeline> pipeline);
    void setTestInput(std::shared_ptr<TestInput> input);

    int currentTab() const { return m_currentTab; }
    TabController *tabController() const { return m_tabs; }
    TabbedPageScaffold *scaffold() const { return m_scaffold; }
    const SchemaContext &editorContext() const { return m_editorContext; }
    std::shared_ptr<TestInput> testInput() const { return m_testInput; }
    const std::shared_ptr<Pipeline> &pipeline() const { return m_link.pipeline; }
    const EditorLink &link() const { return m_link; }
    QList<AddAction> addActions();
    bool stagesValid() const { return m_stagesValid; }
    bool outputsValid() const { return m_outputsValid; }
    // The test-input banner, while it shows.
    QWidget *banner() const { return m_banner; }

    // The add actions.
    void addStage();
    void loadColumns();

private:
    void onTabChanged();
    QWidget *buildBanner();
    QCoro::Task<void> replaceColumns(QWidget *context, QList<ColumnDefinition> columns);

    Fields m_fields;
    EditorLink m_link;
    int m_currentTab = 0;
    SchemaContext m_editorContext;
    std::shared_ptr<TestInput> m_testInput;
    TabController *m_tabs;
    QPointer<TabbedPageScaffold> m_scaffold;
    QPointer<QWidget> m_banner;
    QString m_inputSegment = QStringLiteral("columns");
    bool m_stagesValid = true;
    bool m_outputsValid = true;
};

} // namespace qv
