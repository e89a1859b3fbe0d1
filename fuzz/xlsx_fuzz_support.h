#pragma once

#include <QByteArray>

namespace qv {
class Workbook;
struct WorkbookCells;
} // namespace qv

namespace qv::fuzz {

// Reads the bytes as a workbook model and as an import's compact cells, which must hold the same
// cells or fail with the same message, and loads every sheet as an input, its rows shown and
// converted as a first run converts them; the conversion must give what converting the cells one
// by one in row order gives. ImportError is the only failure expected.
void readAndLoadWorkbook(const QByteArray &bytes);

// Whether the compact cells hold exactly the model's cells (an empty cell in the default style
// being none), and its sheets the same extent.
bool sameCells(const WorkbookCells &cells, const Workbook &model);

// A small workbook archive (two sheets, shared strings, styles) whose part number `which` (taken
// modulo the part count) holds `part` in place of its own text.
QByteArray workbookWithPart(unsigned which, const QByteArray &part);

} // namespace qv::fuzz
