#pragma once

#include "core/model/column_type.h"
#include "core/model/image_generation_config.h"
#include "core/model/json.h"
#include "core/model/text_generation_config.h"
#include "core/model/webhook_config.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// An input column, a variable, or a column that a stage adds or updates.
//
// The value source of an added or updated column is decided in this order: `formula` true, then
// `autofill`, then `imagen`, then `webhook`, then for a date column `value` read as a formula,
// otherwise `value` as a fixed text.
struct ColumnDefinition {
    QString id;
    ColumnType type = ColumnType::text;
    QString name;
    bool formula = false; // `value` is "=" followed by an expression
    bool extra = false;   // stored and carried only; false for every column the system creates
    QString value;
    QString format; // input format of input columns and variables (date template or format code)
    QString locale; // the locale that goes with `format`
    std::optional<TextGenerationConfig> autofill;
    std::optional<ImageGenerationConfig> imagen;
    std::optional<WebhookConfig> webhook;
    std::optional<QStringList> options; // a variable's values offered for selection

    // A text column with an empty name and a new id.
    ColumnDefinition();
    // A missing id is replaced by newId().
    ColumnDefinition(QString name, ColumnType type, std::optional<QString> id = std::nullopt, QString format = {},
                     QString locale = {}, std::optional<QStringList> options = std::nullopt, QString value = {});

    bool usesAi() const { return autofill.has_value() || imagen.has_value(); }

    bool operator==(const ColumnDefinition &) const = default;
};

// Throws JsonReadError. A column stored without an id gets a new one on every read.
ColumnDefinition columnFromJson(const Json &json);
Json columnToJson(const ColumnDefinition &column);
// A deep copy with the same id.
ColumnDefinition copyColumn(const ColumnDefinition &column);

// The placeholder of column choosers that must offer "no column": id "##NONE", type text, name
// "None". The same object at every use; never part of a pipeline.
const ColumnDefinition &noneColumn();

} // namespace qv
