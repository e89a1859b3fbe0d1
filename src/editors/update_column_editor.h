#pragma once

#include "core/model/update_column_config.h"
#include "editors/stage_editor.h"

#include <QCoro/QCoroTask>

class QVBoxLayout;

namespace qv {

// The editor of an update-column stage: the column to update, its new value source and, behind
// "With filter", the conditions choosing the rows to update.
class UpdateColumnEditor : public StageConfigEditor {
    Q_OBJECT
public:
    UpdateColumnEditor(UpdateColumnConfig &config, SchemaContext context, std::function<void()> onChanged,
                       QWidget *parent = nullptr);
    void rebuild() override;

private:
    void changed();
    QCoro::Task<void> showAddPanel();

    UpdateColumnConfig &m_config;
    SchemaContext m_context;
    std::function<void()> m_onChanged;
    QVBoxLayout *m_column;
};

} // namespace qv
