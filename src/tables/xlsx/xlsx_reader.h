#pragma once

#include "tables/xlsx/sheet_cells.h"
#include "tables/xlsx/workbook.h"

#include <QByteArrayView>

#include <cstdint>

namespace qv {

// Bounds that keep a hostile or broken file from exhausting memory. Cells count the positions a
// sheet occupies once every row is as wide as the sheet.
struct XlsxReadLimits {
    std::int64_t maxDecompressedBytes = std::int64_t(1) << 30; // 1 GiB over all parts read
    std::int64_t maxCells = 25'000'000;                        // over all sheets
};

// Decodes a complete XLSX file (transitional or strict Office Open XML) into a workbook: the
// worksheets in workbook order, shared and inline strings, number formats of the cell styles and
// the workbook's date system. Formula cells hold their cached value; without one they are empty.
// Throws ImportError with a message for the user when the file is not a workbook, is encrypted,
// is corrupt or exceeds the limits.
Workbook readXlsx(QByteArrayView bytes, const XlsxReadLimits &limits = {});

// The same cells, and the same failures, as an import holds them: compact, with every text once in
// the workbook's string pool.
WorkbookCells readXlsxCells(QByteArrayView bytes, const XlsxReadLimits &limits = {});

} // namespace qv
