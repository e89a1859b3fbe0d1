#pragma once

#include "core/model/column_definition.h"
#include "core/model/export_column_config.h"
#include "core/model/schema_context.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qv {

// One row of the export editor's column list: the output column's name, its exported switch and
// its output format. Edits `config` in place (it stays valid until the editor's next rebuild).
class OutputFormatField : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        ExportColumnConfig *config = nullptr;
        // The source column of the config; none: the row shows "Unknown column" and a delete button.
        std::optional<ColumnDefinition> column;
        std::function<void()> onRemove;
        std::function<void(bool)> onExportedChanged;
        SchemaContext editorContext;
    };

    explicit OutputFormatField(Fields fields, QWidget *parent = nullptr);

    // Re-syncs the row with the config, writing the effective format and locale back into it.
    void rebuild();
    // The sample the row shows ("" for a text column).
    QString sampleText() const { return m_sample; }
    // Opens the format dialog of a date or number column, as a tap on the sample does.
    void openFormatDialog();

private:
    Fields m_fields;
    QString m_sample;
    QVBoxLayout *m_column;
};

} // namespace qv
