#pragma once

#include <QByteArray>

namespace qv::fuzz {

// Reads the bytes as a workbook and loads every sheet as an input, its rows shown and converted;
// ImportError is the only failure expected.
void readAndLoadWorkbook(const QByteArray &bytes);

// A small workbook archive (two sheets, shared strings, styles) whose part number `which` (taken
// modulo the part count) holds `part` in place of its own text.
QByteArray workbookWithPart(unsigned which, const QByteArray &part);

} // namespace qv::fuzz
