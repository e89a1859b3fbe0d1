/*
 * Derives the with-time flags of date variables from their value texts and stores them in the same
 * map, under keys made from the variables' ids.
 */
#include "runtime/run_variables.h"

#include "core/model/pipeline.h"

namespace qv {

namespace {

const QString kWithTimeMarker = QStringLiteral("->wt");

} // namespace

QString withTimeKey(const QString &variableId)
{
    return variableId + kWithTimeMarker;
}

bool isWithTimeKey(const QString &key)
{
    return key.contains(kWithTimeMarker);
}

bool dateTextHasTime(const QString &value)
{
    // "DATE(2024,1,2)" splits into three parts and gives false; "DATE(2024,1,2,9)" gives four and
    // true.
    return value.startsWith(QLatin1String("DATE(")) && value.split(u',').size() >= 4;
}

void addWithTimeFlags(const Pipeline &pipeline, OrderedMap<QString> &variables)
{
    for (const ColumnDefinition &variable : pipeline.input.variables) {
        const QString key = withTimeKey(variable.id);
        const QString *value = variables.find(variable.id);
        // An empty value text still counts as a value and gets "FALSE".
        if (variable.type != ColumnType::date || !value || variables.contains(key))
            continue;
        variables.set(key, dateTextHasTime(*value) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
}

} // namespace qv
