#pragma once

#include "core/model/load_config.h"
#include "tables/import/input_source.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace qv {

// The load settings chosen in the load-columns dialog while it is open.
struct LoadColumnsChoice {
    std::shared_ptr<InputSource> source;
    QStringList sheetNames; // empty for a CSV file
    QString sheetName;      // "" for a CSV file, else initially the first sheet
    bool isXlsx = false;
    int skipRows = 0;
    int skipColumns = 0;
    bool cancelled = false;

    // {skipRows, skipColumns, header included, the sheet ("" for CSV: none), 100 rows}.
    LoadConfig loadConfig() const;
};

// The content of the load-columns dialog: the two explanations, "Select sheet" for a workbook of
// more than one sheet, and "Skip rows" and "Skip columns" (digits only; an empty field counts as 0).
// Every change is stored in `choice` at once.
QWidget *buildLoadColumnsForm(std::shared_ptr<LoadColumnsChoice> choice);

} // namespace qv
