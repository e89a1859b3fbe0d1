#pragma once

#include "core/model/ordered_map.h"

#include <QString>

namespace qv {

struct Pipeline;

// The key under which a date variable's with-time flag is kept beside its value: the variable's id
// followed by "->wt". The flag is "TRUE" when the value carries a time of day, else "FALSE".
QString withTimeKey(const QString &variableId);

// Whether a variable map's key holds a with-time flag (it contains "->wt").
bool isWithTimeKey(const QString &key);

// Whether a date value text carries a time of day: a DATE call with an hour, that is a text that
// starts with "DATE(" and splits at "," into four parts or more. A relative date carries none.
bool dateTextHasTime(const QString &value);

// Gives every date variable of the pipeline that has a value but no with-time flag the flag its value
// implies, as the variable input page writes it; a flag already there is kept.
void addWithTimeFlags(const Pipeline &pipeline, OrderedMap<QString> &variables);

} // namespace qv
