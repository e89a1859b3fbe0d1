#pragma once

#include "core/model/column_definition.h"
#include "core/model/runtime_record.h"

#include <QList>
#include <QStringList>

namespace qv {

class AnalyticsEventSink;

// Brings the stored mappings up to date with the pipeline's input columns and the file's header
// names when the column matching page opens: mappings of columns that are gone are removed,
// indexes past the headers become -1, and every column without a mapping gets one (enabled when a
// header has its name, letter case aside). A stored choice is never matched again. Logs
// "OpenColumnMatcher" when a sink is given.
void initColumnMatcher(const QList<ColumnDefinition> &inputColumns, RuntimeRecord &record, const QStringList &headers,
                       AnalyticsEventSink *analytics);

} // namespace qv
