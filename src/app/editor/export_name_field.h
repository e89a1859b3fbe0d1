#pragma once

#include "core/model/column_definition.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace qv {

// The file name and sheet name fields of the export editor: a value-or-formula field over the
// export's source columns and the variables.
struct ExportNameFieldArgs {
    QString key;
    QString label;
    QString text;
    bool formula = false;
    QList<ColumnDefinition> columns;
    QList<ColumnDefinition> variables;
    bool asDialog = false;
    std::function<void(const QString &text, bool formula)> onChanged;
};

QWidget *buildExportNameField(ExportNameFieldArgs args);

} // namespace qv
