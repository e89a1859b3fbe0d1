#pragma once

#include "core/table/formula_value.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace qv {

// Appends `text` as a JSON string literal in UTF-8.
void appendJsonString(QByteArray &out, QStringView text);
// The same without the quotes around it, for a text written in parts (parts that do not split a
// surrogate pair give the literal's content).
void appendJsonEscaped(QByteArray &out, QStringView text);

// Appends a value in compact JSON: empty as null, booleans, numbers (a whole real keeps ".0"),
// everything else as the string of its plain text. False, with nothing appended, for a number that
// is not finite, which JSON cannot hold.
bool appendJsonValue(QByteArray &out, const FormulaValue &value);

// The UTF-8 bytes of a JSON text.
QByteArray encodeJsonBytes(const QString &text);

} // namespace qv
