#pragma once

#include "core/model/add_column_config.h"
#include "editors/stage_editor.h"

#include <QPointer>

class QVBoxLayout;

namespace qv {

// The editor of an add-column stage: the new column's name and type, and its value source.
class AddColumnEditor : public StageConfigEditor {
    Q_OBJECT
public:
    AddColumnEditor(AddColumnConfig &config, SchemaContext context, std::function<void()> onChanged,
                    QWidget *parent = nullptr);
    void rebuild() override;

private:
    AddColumnConfig &m_config;
    SchemaContext m_context;
    std::function<void()> m_onChanged;
    QVBoxLayout *m_column;
};

} // namespace qv
