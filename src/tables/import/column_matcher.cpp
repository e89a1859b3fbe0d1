/*
 * Reconciles the mappings stored in one record with the current columns and headers. Stale entries
 * go first, then out-of-range indexes are reset, and only then are columns without an entry
 * matched by lowercased name. The order lets surviving entries pass through the last step
 * untouched.
 */
#include "tables/import/column_matcher.h"

#include "tables/import/analytics_event_sink.h"

namespace qv {

void initColumnMatcher(const QList<ColumnDefinition> &inputColumns, RuntimeRecord &record, const QStringList &headers,
                       AnalyticsEventSink *analytics)
{
    if (analytics)
        analytics->logAnalyticsEvent(QStringLiteral("OpenColumnMatcher"));
    const int n = int(headers.size());
    auto &mappings = record.mapColumnConfig;
    mappings.removeIf([&](const auto &entry) {
        for (const ColumnDefinition &c : inputColumns)
            if (c.id == entry.first)
                return false;
        return true;
    });
    for (auto &[id, m] : mappings)
        if (m.fileIndex >= n)
            m.fileIndex = -1;

    QStringList lowered;
    lowered.reserve(headers.size());
    for (const QString &h : headers)
        lowered << h.toLower();
    for (const ColumnDefinition &column : inputColumns) {
        if (mappings.contains(column.id))
            continue;
        std::optional<InvalidOp> fallback;
        // The first applicable op in index order becomes the fallback, or none if no op applies.
        for (std::size_t i = 0; i < kInvalidOps.size(); ++i) {
            if (invalidOpAppliesTo(InvalidOp(i), column)) {
                fallback = InvalidOp(i);
                break;
            }
        }
        ColumnMapping m{false, -1, fallback};
        const QString name = column.name.toLower();
        // The first match wins: for headers "Id" and "ID", column "id" gets index 0.
        for (int i = 0; i < n; ++i) {
            if (lowered[i] == name) {
                m.enable = true;
                m.fileIndex = i;
                break;
            }
        }
        mappings.set(column.id, m);
    }
}

} // namespace qv
