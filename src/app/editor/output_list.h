#pragma once

#include "app/editor/editor_link.h"
#include "app/editor/input_panel.h"
#include "core/model/export_spec.h"
#include "core/model/schema_context.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace qv {

class ReorderableList;

// The source columns of an export: those of the first table of the context with its name, else
// the main table's.
QList<ColumnDefinition> exportSourceColumns(const ExportSpec &spec, const SchemaContext &context);

// The "Output" tab: one tile per export (its file line, red when it does not validate, its source
// table and a delete button); a tap edits it.
class OutputList : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        EditorLink link;
        SchemaContext editorContext;
        EditorChanged onChanged;
    };
    explicit OutputList(Fields fields, QWidget *parent = nullptr);

    void editExport(int index);
    QCoro::Task<void> deleteExport(int index);

private:
    Fields m_fields;
};

// Creates or edits one export on a working copy; Save hands the copy to `onSave`.
class ExportEditor : public QWidget {
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<void>(QWidget *context, ExportSpec spec)>;
    ExportEditor(std::optional<ExportSpec> spec, SchemaContext editorContext, SaveAction onSave,
                 QWidget *parent = nullptr);

    const ExportSpec &workingCopy() const { return m_copy; }
    bool canSave() const;
    void selectSourceTable(const QString &tableName);
    // Moves a column row as the reorderable list reports it (new index counted before removal).
    void moveColumn(int oldIndex, int newIndex);
    TabbedPageScaffold *scaffold() const { return m_scaffold; }

private:
    void rebuild();
    void rebuildRows();
    QWidget *buildForm();
    // The file and sheet name fields over the current source table's columns.
    void rebuildNameFields();

    ExportSpec m_copy;
    SchemaContext m_context;
    SaveAction m_onSave;
    QPointer<TabbedPageScaffold> m_scaffold;
    QPointer<QWidget> m_sheetRow;
    QPointer<QWidget> m_fileNameHost;
    QPointer<QWidget> m_sheetNameHost;
    QPointer<QWidget> m_rowsHost;
};

// The editor's "Add output": the export editor on a new output whose Save is `appendExport`.
void addOutput(QWidget *context, const EditorLink &link, const SchemaContext &editorContext,
               std::function<void()> rebuildEditor);
// Appends the export as a confirmed change and rebuilds the editor (its parent is not told).
QCoro::Task<void> appendExport(QWidget *context, EditorLink link, ExportSpec spec, std::function<void()> rebuildEditor);
// Puts the export at the index as a confirmed change, then `onChanged`.
QCoro::Task<void> replaceExport(QWidget *context, EditorLink link, int index, ExportSpec spec, EditorChanged onChanged);

} // namespace qv
