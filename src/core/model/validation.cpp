#include "core/model/validation.h"

#include "core/model/decimal_number.h"

#include <QSet>

namespace qv {

namespace {

// One step of the schema walk: the context after the stage. A stage that works on a copy leaves
// the main table as it was and saves the copy. With `wanted`, a saved table is kept only when its
// name is one of them and no table of that name came before (tables are looked up by their first
// name): a table kept holds the columns of its moment, which the next column added to the main
// table would copy, so keeping every one made a walk over many saving stages quadratic.
void applyStage(const Stage &stage, SchemaContext &context, const QSet<QString> *wanted = nullptr)
{
    const bool keep =
        stage.saveAs && (!wanted || (wanted->contains(*stage.saveAs) && !context.findTable(*stage.saveAs)));
    if (!worksOnCopy(stage)) {
        if (stage.config)
            applySchema(*stage.config, context);
        if (keep)
            context.tableSchemas.append(TableSchema{*stage.saveAs, context.columns});
        return;
    }
    if (!keep)
        return;
    SchemaContext copy = context.withoutTables();
    if (stage.config)
        applySchema(*stage.config, copy);
    context.tableSchemas.append(TableSchema{*stage.saveAs, copy.columns});
}

// Adds the columns from `from` on to the index, each id keeping its first position.
void indexColumns(const QList<ColumnDefinition> &columns, qsizetype from, QHash<QString, qsizetype> &index)
{
    for (qsizetype i = from; i < columns.size(); ++i)
        if (!index.contains(columns[i].id))
            index.insert(columns[i].id, i);
}

// applyStage, keeping the context's column index in step with its columns: an added column is
// indexed on its own, columns changed any other way are indexed anew.
void applyStageIndexed(const Stage &stage, SchemaContext &context, QHash<QString, qsizetype> &index,
                       const QSet<QString> &wanted)
{
    if (!worksOnCopy(stage) && stage.config && std::holds_alternative<AddColumnConfig>(*stage.config)) {
        const qsizetype before = context.columns.size();
        applyStage(stage, context, &wanted);
        indexColumns(context.columns, before, index);
        return;
    }
    const QList<ColumnDefinition> seen = context.columns;
    applyStage(stage, context, &wanted);
    if (!context.columns.isSharedWith(seen)) {
        index.clear();
        indexColumns(context.columns, 0, index);
    }
}

} // namespace

SchemaContext validationContext(const Pipeline &pipeline)
{
    SchemaContext c;
    c.columns = pipeline.input.columns;
    c.variables = pipeline.input.variables;
    c.tableSchemas.append(TableSchema{mainTableName(), pipeline.input.columns});
    return c;
}

std::optional<ValidationFailure> firstValidationFailure(const Pipeline &pipeline, SchemaContext context)
{
    // Each stage looks columns up by id, and a long pipeline adds a column a stage: look-ups go
    // through an index, so that the time per stage does not grow with the columns.
    QHash<QString, qsizetype> index;
    indexColumns(context.columns, 0, index);
    context.columnIndex = &index;
    // Only the outputs read saved tables.
    QSet<QString> exported;
    for (const ExportSpec &spec : pipeline.exports)
        exported.insert(exportTableName(spec));
    for (qsizetype i = 0; i < pipeline.stages.size(); ++i) {
        const Stage &stage = pipeline.stages[i];
        if (!stage.config)
            return ValidationFailure{ValidationFailure::Part::stage, i};
        // A stage's checks read the table's columns and the variables, never the saved tables: the
        // walk's own context serves, and no stage needs a copy of the columns it sees.
        if (!validateStage(stage, context))
            return ValidationFailure{ValidationFailure::Part::stage, i, stageIdClash(stage, context).value_or(QString())};
        applyStageIndexed(stage, context, index, exported);
    }
    for (qsizetype i = 0; i < pipeline.exports.size(); ++i) {
        if (!validateExport(pipeline.exports[i], context))
            return ValidationFailure{ValidationFailure::Part::output, i};
    }
    return std::nullopt;
}

bool validatePipeline(const Pipeline &pipeline, SchemaContext context)
{
    return !firstValidationFailure(pipeline, std::move(context));
}

bool validatePipeline(const Pipeline &pipeline)
{
    return validatePipeline(pipeline, validationContext(pipeline));
}

bool validateStage(const Stage &stage, const SchemaContext &context)
{
    if (!stage.config)
        return false;
    if (stage.saveAs && stage.saveAs->isEmpty())
        return false;
    if (stageIdClash(stage, context))
        return false;
    return validateStageConfig(*stage.config, context);
}

std::optional<QString> stageIdClash(const Stage &stage, const SchemaContext &context)
{
    if (!stage.config)
        return std::nullopt;
    if (const auto *add = std::get_if<AddColumnConfig>(&*stage.config)) {
        if (context.findColumn(add->column.id))
            return QStringLiteral("The stage \"%1\" adds a column with the id \"%2\", which the table already has.")
                .arg(stage.name, add->column.id);
        return std::nullopt;
    }
    const auto *group = std::get_if<GroupConfig>(&*stage.config);
    if (!group)
        return std::nullopt;
    QSet<QString> seen;
    for (const QString &id : group->byColumns) {
        if (seen.contains(id))
            return QStringLiteral("The stage \"%1\" groups by the column \"%2\" twice.").arg(stage.name, id);
        seen.insert(id);
    }
    for (const Aggregation &a : group->aggs) {
        if (seen.contains(a.id) || context.findColumn(a.id))
            return QStringLiteral("The stage \"%1\" gives an aggregation the id \"%2\", which another column "
                                  "already has.")
                .arg(stage.name, a.id);
        seen.insert(a.id);
    }
    return std::nullopt;
}

bool validateExport(const ExportSpec &spec, const SchemaContext &context)
{
    // The writer knows these three; any other format would be skipped without a file.
    if (spec.format != QLatin1String("csv") && spec.format != QLatin1String("xlsx")
        && spec.format != QLatin1String("json"))
        return false;
    const QString table = exportTableName(spec);
    const TableSchema *saved = context.findTable(table);
    const QList<ColumnDefinition> &columns = (table == mainTableName() || !saved) ? context.columns : saved->columns;
    for (const auto &config : spec.configs) {
        const bool found = std::any_of(columns.begin(), columns.end(),
                                       [&](const ColumnDefinition &c) { return c.id == config.columnId; });
        if (!found)
            return false;
    }
    return saved != nullptr;
}

bool validateFilterCondition(const FilterCondition &node, const SchemaContext &context)
{
    if (node.group) {
        for (const auto &child : node.conditions) {
            if (!validateFilterCondition(child, context))
                return false;
        }
        return true;
    }
    const ColumnDefinition *column = context.findColumn(node.columnId);
    if (!column || !operatorFits(node.operator_, column->type))
        return false;
    if (node.useVar)
        return context.hasVariable(node.value);
    if (node.operator_ == Operator::isBlank || node.operator_ == Operator::isNotBlank)
        return true;
    if (node.value.isEmpty())
        return false;
    // The filter engine reads a number column's value with the same reader and fails the run on
    // a value it cannot read.
    return column->type != ColumnType::number || readDecimalNumber(node.value).has_value();
}

bool validateAggregation(const Aggregation &aggregation, const SchemaContext &context)
{
    const ColumnDefinition *source = context.findColumn(aggregation.sourceId);
    if (!source)
        return false;
    const auto &accepts = groupOperatorInfo(aggregation.operator_).accepts;
    return !accepts || *accepts == source->type;
}

SchemaContext computeStageContexts(QList<Stage> &stages, const SchemaContext &start)
{
    SchemaContext context = start;
    for (Stage &stage : stages) {
        stage.schemaContext = context.withoutTables();
        applyStage(stage, context);
    }
    context.tableSchemas.append(TableSchema{mainTableName(), context.columns});
    return context;
}

SchemaContext computeStageContexts(Pipeline &pipeline, AppSession *session, bool wideLayout)
{
    SchemaContext start;
    start.columns = pipeline.input.columns;
    start.variables = pipeline.input.variables;
    start.session = session;
    start.wideLayout = wideLayout;
    return computeStageContexts(pipeline.stages, start);
}

} // namespace qv
