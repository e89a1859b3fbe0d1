#pragma once

#include "core/model/column_definition.h"
#include "core/model/webhook_config.h"

#include <QString>

#include <span>

namespace qv {

// How a column's cells get their values. Never stored: derived from the column's fields each time an
// editor is built (`valueSourceKind`).
enum class InputType { text, number, ai, formula, date, api };

// The label the value type editor shows for a kind ("Text", "Number", "AI", "Formula", "Date", "API").
QString inputTypeLabel(InputType kind);

// The kinds a column of `type` may be switched to, in the order the editor offers them. `ai` is
// never offered.
std::span<const InputType> inputTypesForColumnType(ColumnType type);

// The current kind of `column`. For a number or date column only the formula flag counts; a text
// column with an AI text or image source is `ai`, else `api` with an HTTP source, else `formula` with
// the flag, else `text`.
InputType valueSourceKind(const ColumnDefinition &column);

// Value "", no AI text, AI image or HTTP source, formula flag clear; name, type, format and locale
// are kept.
void clearValueSource(ColumnDefinition &column);

// `clearValueSource`, then the starting state of `kind`: an AI text source (0.7, 1000 tokens, empty
// prompt) for `ai`, "=" with the flag for `formula`, "TODAY()" for `date`, the request defaults for
// `api`.
void resetValueSource(ColumnDefinition &column, InputType kind);

// GET, empty URL, headers and body, whole content, no pause, 5000 ms, no JSONPath, no stripping.
WebhookConfig defaultWebhookConfig();

// The column editor's type change: the value becomes "" (or "=" for a formula column), format and
// locale are cleared and the type is set. A number or date column cannot show an HTTP, AI text or AI
// image source, so those are removed; a text column keeps what it has.
void changeColumnType(ColumnDefinition &column, ColumnType type);

} // namespace qv
