#pragma once

#include "core/model/export_column_config.h"
#include "core/model/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// One output of a pipeline.
struct ExportSpec {
    QString table;                       // "__MAIN_TABLE__", a stage's saveAs name, or "" for the main table
    QString format;                      // "csv", "xlsx" or "json"
    QString fileName;                    // without extension; a formula when fileNameFormula
    std::optional<bool> fileNameFormula; // none counts as false
    QString sheetName = QStringLiteral("Sheet1");
    std::optional<bool> sheetNameFormula; // none counts as false
    QList<ExportColumnConfig> configs;    // the output columns in output order

    explicit ExportSpec(QString tableName = {}, QString fileFormat = {})
        : table(std::move(tableName)), format(std::move(fileFormat))
    { }

    bool operator==(const ExportSpec &) const = default;
};

// The table an export reads: "" stands for "__MAIN_TABLE__". Everything that looks up an
// export's table goes through this, so the empty name never reaches a saved-table lookup.
QString exportTableName(const ExportSpec &spec);

ExportSpec exportSpecFromJson(const Json &json);
Json exportSpecToJson(const ExportSpec &spec);

} // namespace qv
