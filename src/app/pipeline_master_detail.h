#pragma once

#include "app/home_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace qv {

class LazyColumn;

class PipelineStore;

class AppSession;
class PipelineEditor;

// The wide layout's body: the pipelines on the left with their row actions, and the editor of
// the selected one on the right (or the landing buttons when there is none). Its own rebuilds
// (selection, edits, renames) keep the list it was given; only the home page's refresh loads a
// new one, with a new view that selects the pipeline selected before, else the first.
class PipelineMasterDetail : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        PipelineList pipelines;
        std::shared_ptr<AppSession> session;
        std::shared_ptr<PipelineStore> store; // the one the pipelines were listed from
        std::function<QCoro::Task<void>()> onCreate;
        std::function<void()> onRefresh;
        // The id of the pipeline selected at first; the first pipeline when none has it.
        QString selectedId;
        // The landing buttons shown on the right while there is no pipeline.
        std::function<QWidget *(QWidget *parent)> landing;
    };

    explicit PipelineMasterDetail(Fields fields, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selectedIndex; }
    void select(int index);
    // Rebuilds the list from the pipelines it holds and shows the selected one's editor.
    void rebuild();
    PipelineEditor *editor() const;
    QWidget *list() const { return m_listCard; } // nullptr without pipelines

private:
    QWidget *buildRow(int index);
    void add();

    Fields m_fields;
    int m_selectedIndex = 0;
    QWidget *m_listCard = nullptr;
    LazyColumn *m_rows = nullptr; // builds the rows in or near the list's view
    QPointer<PipelineEditor> m_editor;
};

} // namespace qv
