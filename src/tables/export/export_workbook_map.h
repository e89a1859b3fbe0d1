#pragma once

#include "tables/xlsx/workbook.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace qv {

// A workbook that the exports of a run fill, with the names its sheets were asked for.
struct ExportWorkbook {
    QString fileName;   // the name the exports gave, the map's key
    QString outputName; // the safe file name, unique within the run, ending in ".xlsx"
    Workbook workbook;
    // Sheet name as asked for -> the valid, unique name the sheet carries.
    QHash<QString, QString> sheetNames;
};

// What the exports of one run share: the workbooks by file name, in the order they were made, and
// the output file names already given (so a later one never overwrites an earlier one, whatever the
// letter case). Owned by the run engine for the length of one run.
class WorkbookMap {
public:
    ExportWorkbook *find(const QString &fileName);
    // A new workbook under `fileName`, holding the initial sheet only.
    ExportWorkbook &add(const QString &fileName);
    const std::vector<std::unique_ptr<ExportWorkbook>> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }

    // The output file name for `name` + "." + `format`, made safe and unique within the run.
    QString claimOutputName(const QString &name, const QString &format);

private:
    std::vector<std::unique_ptr<ExportWorkbook>> m_entries;
    QHash<QString, ExportWorkbook *> m_byName;
    QSet<QString> m_usedOutputNames; // case-folded
};

} // namespace qv
