/*
 * Derives how a column gets its values from its fields, and rewrites those fields when the kind or
 * the column type changes. The kind itself is not stored, so a change works by setting the fields
 * that valueSourceKind reads. resetValueSource clears them before giving the start state, while
 * changeColumnType keeps the formula flag.
 */
#include "core/model/value_source.h"

#include <array>

namespace qv {

QString inputTypeLabel(InputType kind)
{
    switch (kind) {
    case InputType::text: return QStringLiteral("Text");
    case InputType::number: return QStringLiteral("Number");
    case InputType::ai: return QStringLiteral("AI");
    case InputType::formula: return QStringLiteral("Formula");
    case InputType::date: return QStringLiteral("Date");
    case InputType::api: return QStringLiteral("API");
    }
    return {};
}

std::span<const InputType> inputTypesForColumnType(ColumnType type)
{
    // Static storage is needed because the returned span points into these arrays and owns
    // nothing.
    static constexpr std::array textKinds{InputType::text, InputType::formula, InputType::api};
    static constexpr std::array numberKinds{InputType::number, InputType::formula};
    static constexpr std::array dateKinds{InputType::date, InputType::formula};
    switch (type) {
    case ColumnType::number: return numberKinds;
    case ColumnType::date: return dateKinds;
    case ColumnType::text: break;
    }
    return textKinds;
}

InputType valueSourceKind(const ColumnDefinition &column)
{
    switch (column.type) {
    case ColumnType::number: return column.formula ? InputType::formula : InputType::number;
    case ColumnType::date: return column.formula ? InputType::formula : InputType::date;
    case ColumnType::text: break;
    }
    // The order settles overlaps: a text column with both a webhook and the formula flag is api,
    // not formula.
    if (column.autofill || column.imagen)
        return InputType::ai;
    if (column.webhook)
        return InputType::api;
    return column.formula ? InputType::formula : InputType::text;
}

void clearValueSource(ColumnDefinition &column)
{
    column.value.clear();
    column.autofill.reset();
    column.imagen.reset();
    column.formula = false;
    column.webhook.reset();
}

void resetValueSource(ColumnDefinition &column, InputType kind)
{
    // Clearing comes first because a leftover autofill would still make a text column ai after a
    // switch to api.
    clearValueSource(column);
    switch (kind) {
    case InputType::text:
    case InputType::number: break;
    case InputType::ai: column.autofill = TextGenerationConfig{0.7, 1000, QString(), false}; break;
    case InputType::formula:
        column.value = QStringLiteral("=");
        column.formula = true;
        break;
    case InputType::date: column.value = QStringLiteral("TODAY()"); break;
    case InputType::api: column.webhook = defaultWebhookConfig(); break;
    }
}

WebhookConfig defaultWebhookConfig()
{
    WebhookConfig config;
    config.method = WebhookMethod::get;
    config.valueType = WebhookValueType::content;
    config.sleep = 0;
    config.timeout = 5000;
    config.strip = false;
    return config;
}

void changeColumnType(ColumnDefinition &column, ColumnType type)
{
    // The formula flag survives the change, so a text formula column turned into a number stays a
    // formula, but its expression restarts at "=".
    column.value = column.formula ? QStringLiteral("=") : QString();
    column.format.clear();
    column.locale.clear();
    column.type = type;
    if (type == ColumnType::text)
        return;
    // Without these resets, a source ignored while the column is a number would take effect again
    // once the column became text.
    column.autofill.reset();
    column.imagen.reset();
    column.webhook.reset();
}

} // namespace qv
