/*
 * Routes each operation on a stage configuration to the matching concrete kind. Creating and
 * reading start from a StageType and switch on it; writing, copying, schema changes, validation
 * and the AI query start from the held alternative through std::visit. The two sides agree only
 * while the variant and StageType list their kinds in the same order.
 */
#include "core/model/stage_config.h"

namespace qv {

StageType stageConfigType(const StageConfig &config)
{
    // The cast relies on that shared order: a SortConfig is alternative 1, and StageType::sort is
    // 1.
    return static_cast<StageType>(config.index());
}

StageConfig newStageConfig(StageType type)
{
    switch (type) {
    case StageType::filter: return FilterConfig{};
    case StageType::sort: return SortConfig{};
    case StageType::addColumn: return AddColumnConfig{};
    case StageType::updateColumn: return UpdateColumnConfig{};
    case StageType::group: return GroupConfig{};
    }
    // Reached only by a value outside the enumerators, which gets a filter.
    return FilterConfig{};
}

StageConfig stageConfigFromJson(StageType type, const Json &json)
{
    switch (type) {
    case StageType::filter: return filterConfigFromJson(json);
    case StageType::sort: return sortConfigFromJson(json);
    case StageType::addColumn: return addColumnConfigFromJson(json);
    case StageType::updateColumn: return updateColumnConfigFromJson(json);
    case StageType::group: return groupConfigFromJson(json);
    }
    return filterConfigFromJson(json);
}

Json stageConfigToJson(const StageConfig &config)
{
    // std::visit needs a call for every alternative, so a kind added to the variant needs an
    // overload here.
    struct Writer {
        Json operator()(const FilterConfig &c) const { return filterConfigToJson(c); }
        Json operator()(const SortConfig &c) const { return sortConfigToJson(c); }
        Json operator()(const AddColumnConfig &c) const { return addColumnConfigToJson(c); }
        Json operator()(const UpdateColumnConfig &c) const { return updateColumnConfigToJson(c); }
        Json operator()(const GroupConfig &c) const { return groupConfigToJson(c); }
    };
    return std::visit(Writer{}, config);
}

StageConfig copyStageConfig(const StageConfig &config)
{
    // The return type is spelled out because std::visit needs one result type, while each copy()
    // returns its own.
    return std::visit([](const auto &c) -> StageConfig { return c.copy(); }, config);
}

void applySchema(const StageConfig &config, SchemaContext &context)
{
    std::visit([&](const auto &c) { c.applySchema(context); }, config);
}

bool validateStageConfig(const StageConfig &config, const SchemaContext &context)
{
    return std::visit([&](const auto &c) { return c.validate(context); }, config);
}

bool usesAi(const StageConfig &config)
{
    return std::visit([](const auto &c) { return c.usesAi(); }, config);
}

} // namespace qv
