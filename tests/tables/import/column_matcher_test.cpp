/*
 * Checks how stored column mappings are reconciled with a pipeline's columns and a file's headers.
 * The mappings are changed in place inside the record: those of known columns are kept first, then
 * columns without one are matched by name and appended. The order of the result is therefore part
 * of what is compared.
 */
#include "support/import_test_support.h"
#include "tables/import/analytics_event_sink.h"
#include "tables/import/column_matcher.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Keeps the event names in the order they arrive and drops their JSON details.
struct RecordingSink : AnalyticsEventSink {
    QStringList events;
    void logAnalyticsEvent(const QString &name, const QJsonObject &) override { events << name; }
};

// Takes the id first for readable tables, while the ColumnDefinition constructor wants it last.
ColumnDefinition col(const char *id, const char *name, ColumnType type)
{
    return ColumnDefinition(QString::fromUtf8(name), type, QString::fromUtf8(id));
}

TEST(ColumnMatcher, CreatesMatchesAndKeepsMappings)
{
    const QList<ColumnDefinition> columns = {
        col("e", "Email", ColumnType::text), col("n", "Count", ColumnType::number),
        col("d", "Day", ColumnType::date),   col("k", "Kept", ColumnType::number),
        col("r", "Reset", ColumnType::date), col("s", "Stored", ColumnType::text),
        col("b", "Blank", ColumnType::text),
    };
    // Email equals both header 1 and header 2 once lower-cased, and the lower index wins. The
    // leading space in " Count" is enough to prevent a match.
    const QStringList headers = {QStringLiteral("Name"), QStringLiteral("EMAIL"), QStringLiteral("email"),
                                 QStringLiteral(" Count"), QStringLiteral("Stored")};
    RuntimeRecord r;
    // No column has the id "gone", so this mapping must disappear from the result.
    r.mapColumnConfig.set(QStringLiteral("gone"), ColumnMapping{true, 0, std::nullopt});
    r.mapColumnConfig.set(QStringLiteral("k"), ColumnMapping{true, 4, InvalidOp::setEmptyD});
    // Five headers give indexes 0 to 4, so 5 is just out of range: the index becomes -1, while the
    // enabled flag and the chosen operation stay.
    r.mapColumnConfig.set(QStringLiteral("r"), ColumnMapping{true, 5, InvalidOp::skipD});
    // The header "Stored" does exist at index 4, which shows that the stored choice wins over a
    // possible match.
    r.mapColumnConfig.set(QStringLiteral("s"), ColumnMapping{false, -1, std::nullopt});
    RecordingSink sink;
    initColumnMatcher(columns, r, headers, &sink);
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("OpenColumnMatcher")});

    // Copied into a vector so that the comparison covers the order of the entries as well as their
    // values.
    std::vector<std::pair<QString, ColumnMapping>> got(r.mapColumnConfig.begin(), r.mapColumnConfig.end());
    const std::vector<std::pair<QString, ColumnMapping>> expected = {
        // kept, in stored order: a stored type-mismatched op survives, an index past the headers resets
        {QStringLiteral("k"), {true, 4, InvalidOp::setEmptyD}},
        {QStringLiteral("r"), {true, -1, InvalidOp::skipD}},
        {QStringLiteral("s"), {false, -1, std::nullopt}}, // a stored disabled mapping is never matched again
        // new, in pipeline order: the first header equal once lower-cased; no trimming
        {QStringLiteral("e"), {true, 1, std::nullopt}},
        {QStringLiteral("n"), {false, -1, InvalidOp::stop}},
        {QStringLiteral("d"), {false, -1, InvalidOp::stopD}},
        {QStringLiteral("b"), {false, -1, std::nullopt}},
    };
    EXPECT_EQ(got, expected);

    // An empty table has no headers: every index resets and new mappings are disabled.
    RuntimeRecord empty;
    // Index 0 would be valid with any header at all, so its reset shows that the bound comes from
    // the current header list.
    empty.mapColumnConfig.set(QStringLiteral("e"), ColumnMapping{true, 0, std::nullopt});
    initColumnMatcher(columns, empty, {}, nullptr);
    EXPECT_EQ(empty.mapColumnConfig.find(QStringLiteral("e"))->fileIndex, -1);
    EXPECT_EQ(*empty.mapColumnConfig.find(QStringLiteral("n")), (ColumnMapping{false, -1, InvalidOp::stop}));
}

} // namespace
} // namespace qv
