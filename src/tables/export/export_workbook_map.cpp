#include "tables/export/export_workbook_map.h"

#include "tables/export/export_names.h"
#include "tables/xlsx/xlsx_writer.h"

namespace qv {

ExportWorkbook *WorkbookMap::find(const QString &fileName)
{
    return m_byName.value(fileName, nullptr);
}

ExportWorkbook &WorkbookMap::add(const QString &fileName)
{
    auto entry = std::make_unique<ExportWorkbook>();
    entry->fileName = fileName;
    entry->outputName = claimOutputName(fileName, QStringLiteral("xlsx"));
    Sheet initial;
    initial.name = kDeletedSheetName;
    entry->workbook.sheets.push_back(std::move(initial));
    ExportWorkbook &added = *entry;
    m_byName.insert(fileName, entry.get());
    m_entries.push_back(std::move(entry));
    return added;
}

QString WorkbookMap::claimOutputName(const QString &name, const QString &format)
{
    const QString name2 = firstFreeName(safeFileName(name), QStringLiteral(".") + format, [this](const QString &n) {
        return m_usedOutputNames.contains(n.toCaseFolded());
    });
    m_usedOutputNames.insert(name2.toCaseFolded());
    return name2;
}

} // namespace qv
