#pragma once

#include "core/table/formula_value.h"

#include <QByteArray>
#include <QStringView>

#include <vector>

namespace qv {

// Appends `text` as UTF-8; a lone surrogate becomes U+FFFD.
void appendUtf8(QByteArray &out, QStringView text);

// Appends one CSV field: between double quotes, with every quote doubled, when it holds ",", a
// double quote, a carriage return or a line feed; unchanged otherwise.
void appendCsvField(QByteArray &out, QStringView field);

// The CSV text of rows of values (each field the value's plain text), rows separated by "\r\n" with
// no line end after the last row, as UTF-8 without byte-order mark.
QByteArray encodeCsvBytes(const std::vector<std::vector<FormulaValue>> &rows);

} // namespace qv
