#pragma once

#include "app/editor/editor_link.h"
#include "core/model/column_definition.h"
#include "core/model/schema_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace qv {

// The change callback the editor hands its tabs: the editor rebuilds and tells its parent.
using EditorChanged = std::function<void()>;

// One row of the input lists: the name (one line, ellipsis), the type's name and a delete button.
class ColumnListTile : public QWidget {
    Q_OBJECT
public:
    ColumnListTile(const QString &name, ColumnType type, std::function<void()> onTap, std::function<void()> onDelete,
                   QWidget *parent = nullptr);
};

// The "Input" tab: the keep-unmapped switch, the Columns / Variables segments and the list of the
// selected segment. `segment` is the editor's record of the selected segment ("columns" or
// "variables").
class InputPanel : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        EditorLink link;
        EditorChanged onChanged;
        SchemaContext editorContext;
        QString *segment = nullptr;
        std::function<void()> rebuildEditor;
    };
    explicit InputPanel(Fields fields, QWidget *parent = nullptr);

private:
    Fields m_fields;
};

// The column dialog on a working column ("Column" or "Variable"); `onConfirm` is awaited on Save
// with the dialog as context and the working column, and answers whether the change was stored:
// the dialog stays open with its edits when it was not. Returns once the dialog is shown.
void showColumnDialog(QWidget *context, const SchemaContext &editorContext, ColumnDefinition column,
                      const QString &columnKind,
                      std::function<QCoro::Task<bool>(QWidget *context, ColumnDefinition column)> onConfirm);

// The help of "Keep Unmapped Columns".
void showKeepUnmappedHelp(QWidget *context, bool asDialog);
extern const QString kKeepUnmappedHelp;

// The input actions. The adds rebuild the editor; the others call `onChanged`.
void addInputColumn(QWidget *context, const EditorLink &link, const SchemaContext &editorContext,
                    std::function<void()> rebuildEditor);
void addVariable(QWidget *context, const EditorLink &link, const SchemaContext &editorContext,
                 std::function<void()> rebuildEditor);
void editInputColumn(QWidget *context, const EditorLink &link, const SchemaContext &editorContext, int index,
                     EditorChanged onChanged);
void editVariable(QWidget *context, const EditorLink &link, const SchemaContext &editorContext, int index,
                  EditorChanged onChanged);
QCoro::Task<void> deleteInputColumn(QWidget *context, EditorLink link, int index, EditorChanged onChanged);
QCoro::Task<void> deleteVariable(QWidget *context, EditorLink link, int index, EditorChanged onChanged);
QCoro::Task<void> setKeepUnmapped(QWidget *context, EditorLink link, bool value, EditorChanged onChanged);

} // namespace qv
