#pragma once

#include "core/model/sort_config.h"
#include "editors/stage_editor.h"

#include <QCoro/QCoroTask>

#include <memory>

class QVBoxLayout;

namespace qv {

// The editor of a sort stage: one card per sort key, in order of precedence.
class SortEditor : public StageConfigEditor {
    Q_OBJECT
public:
    SortEditor(SortConfig &config, SchemaContext context, std::function<void()> onChanged, QWidget *parent = nullptr);
    void rebuild() override;

private:
    QCoro::Task<void> editAt(int index);

    SortConfig &m_config;
    SchemaContext m_context;
    std::function<void()> m_onChanged;
    QVBoxLayout *m_column;
};

// "A -> Z" / "Z -> A" for text, "1 -> 9" / "9 -> 1" for numbers and dates.
QString sortOrderLabel(ColumnType type, bool ascending);
// The sort key dialog on `key`, edited in place; Save (enabled once a column is chosen) runs `done`
// before the dialog closes. Completes when it has closed.
QCoro::Task<void> editSortCondition(QWidget *context, SchemaContext schema, std::shared_ptr<SortCondition> key,
                                    std::function<void()> done);
// "Add condition": a new key in the dialog, appended on Save; the page rebuilds however it closes.
QList<AddAction> sortEditorAddActions(SortConfig &config, const SchemaContext &context,
                                      std::function<void()> rebuildPage);

} // namespace qv
