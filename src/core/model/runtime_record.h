#pragma once

#include "core/model/column_mapping.h"
#include "core/model/json.h"
#include "core/model/load_config.h"
#include "core/model/ordered_map.h"
#include "core/model/share_settings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace qv {

// The run settings of a pipeline: stored between runs, and carried from page to page of the run
// wizard, which changes them in place.
struct RuntimeRecord {
    // Stored.
    LoadConfig loadConfig;
    OrderedMap<ColumnMapping> mapColumnConfig; // input column id -> mapping
    OrderedMap<QString> variables;             // variable id -> last entered value text
    std::optional<std::int64_t> limit;         // only the first `limit` file rows are used

    // Run only.
    QStringList unmappedHeaders;                // file columns carried as extra cells, set by the row conversion
    bool prepareOnly = false;                   // the wizard only prepares test data for stage tests
    bool ready = false;                         // set by the last step of a prepare-only run
    std::optional<ShareSettings> shareSettings; // set for a shared run
    QString routeName;
    std::function<void()> onComplete;

    RuntimeRecord() = default;
    RuntimeRecord(LoadConfig loadConfig, OrderedMap<ColumnMapping> mappings, OrderedMap<QString> variables,
                  std::optional<std::int64_t> limit = std::nullopt,
                  std::optional<ShareSettings> shareSettings = std::nullopt, QString routeName = {},
                  std::function<void()> onComplete = {});
};

// The record a pipeline gets before its first run.
RuntimeRecord defaultRuntimeRecord();

// Throws JsonReadError. A negative limit reads as 0.
RuntimeRecord runtimeRecordFromJson(const Json &json);
// {"loadConfig", "mapColumnConfig", "variables", "limit"}, no limit written as null.
Json runtimeRecordToJson(const RuntimeRecord &record);

} // namespace qv
