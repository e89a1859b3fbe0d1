/*
 * Builds a reduced export row: the column's name with its exported switch, or an error label with
 * a delete button when the source column is unknown. The row is laid out once, in the constructor.
 * That constructor is also defined in output_format_field.cpp, so a program can link only one of
 * the two.
 */
#include "editors/output_format_field.h"

#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/toggle_switch.h"
#include "ui/common/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace qv {

// Until the format pickers come: the column's name and its exported switch.
OutputFormatField::OutputFormatField(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 4, 6);
    auto *name = new QLabel(m_fields.column ? m_fields.column->name : QStringLiteral("Unknown column"), this);
    // Without this, a column name that looks like markup, such as "<b>x</b>", would be drawn as
    // rich text.
    name->setTextFormat(Qt::PlainText);
    if (!m_fields.column)
        name->setProperty("textStyle", QStringLiteral("error"));
    row->addWidget(name, 1);
    if (!m_fields.column) {
        auto *remove = makeIconButton(icons::kDelete, QStringLiteral("Remove"), this);
        remove->setObjectName(QStringLiteral("remove_column"));
        const auto onRemove = m_fields.onRemove;
        connect(remove, &QToolButton::clicked, this, [onRemove] {
            if (onRemove)
                onRemove();
        });
        row->addWidget(remove);
        return;
    }
    auto *exported = new ToggleSwitch(this);
    exported->setObjectName(QStringLiteral("exported"));
    exported->setAccessibleName(QStringLiteral("Export ") + m_fields.column->name);
    // Set before the connection below, so the initial state does not reach onExportedChanged.
    exported->setChecked(m_fields.config && m_fields.config->exported);
    const auto onExported = m_fields.onExportedChanged;
    connect(exported, &ToggleSwitch::toggled, this, [onExported](bool on) {
        if (onExported)
            onExported(on);
    });
    row->addWidget(exported);
}

} // namespace qv
