/*
 * Edits an AddColumnConfig in place, through widgets that are built anew from it when the column's
 * type or value source changes. A change goes into the config first, then the widgets are rebuilt
 * where needed, and onChanged is told last, so its receiver finds both up to date.
 */
#include "editors/add_column_editor.h"

#include "core/model/enum_names.h"
#include "core/model/value_source.h"
#include "editors/editor_kit.h"
#include "editors/value_type_editor.h"
#include "ui/common/kit/outlined_field.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace qv {

// The config is kept by reference and written directly, so it must outlive the editor.
AddColumnEditor::AddColumnEditor(AddColumnConfig &config, SchemaContext context, std::function<void()> onChanged,
                                 QWidget *parent)
    : StageConfigEditor(parent), m_config(config), m_context(std::move(context)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("add_column_editor"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(10, 0, 10, 0);
    m_column->setSpacing(0);
    rebuild();
}

void AddColumnEditor::rebuild()
{
    clearEditorLayout(m_column);
    QPointer<AddColumnEditor> self(this);
    auto changed = [self] {
        if (self && self->m_onChanged)
            self->m_onChanged();
    };
    ColumnDefinition &column = m_config.column;

    m_column->addSpacing(15);
    auto *name = new OutlinedField(QStringLiteral("Column name"), this);
    name->setObjectName(QStringLiteral("column_name"));
    name->lineEdit()->setAccessibleName(QStringLiteral("Column name"));
    name->setText(column.name);
    // No rebuild here: it would replace the very field that is being typed in.
    connect(name->lineEdit(), &QLineEdit::textEdited, this, [this, changed](const QString &text) {
        m_config.column.name = text;
        changed();
    });
    m_column->addWidget(name);
    m_column->addSpacing(15);
    // The menu's index is cast to and from ColumnType, so the labels must stand in the order of
    // that enum's values.
    m_column->addWidget(labeledMenu(
        QStringLiteral("Column type"), QStringLiteral("column_type"),
        {QStringLiteral("text"), QStringLiteral("number"), QStringLiteral("date")}, int(column.type),
        [self, changed](int index) {
            // Choosing the present type again must not reach changeColumnType() or report a
            // change.
            if (!self || ColumnType(index) == self->m_config.column.type)
                return;
            dropEditorFocus(self);
            changeColumnType(self->m_config.column, ColumnType(index));
            self->rebuild();
            changed();
        },
        this));
    m_column->addSpacing(25);
    m_column->addWidget(buildValueTypeEditor(
        m_context, column,
        [self, changed](std::function<void()> action) {
            // The action alters the column, so it has to run before the rebuild that reads it.
            if (action)
                action();
            if (self)
                self->rebuild();
            changed();
        },
        this));
    m_column->addStretch(1);
}

} // namespace qv
