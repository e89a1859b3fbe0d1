/*
 * Converts a value to placeholder text, checking that a conversion exists before testing it for
 * emptiness, since only cells treat empty as unknown.
 */
#include "runtime/sources/placeholder_text.h"

namespace qv {

QString placeholderText(const FormulaValue &value, bool isCell)
{
    static const QString unknown = QStringLiteral("UNKNOWN");
    const Conversion<QString> text = value.toText();
    if (!text.value || (isCell && text.value->isEmpty()))
        return unknown;
    return *text.value;
}

} // namespace qv
