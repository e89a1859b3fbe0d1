#include "runtime/run_pipeline.h"

#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"
#include "core/model/schema_context.h"
#include "core/model/stage_config.h"
#include "core/model/table_schema.h"
#include "runtime/column_fill.h"
#include "runtime/filter_engine.h"
#include "runtime/group_engine.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/run_variables.h"
#include "runtime/sort_engine.h"
#include "runtime/stage_progress.h"
#include "tables/export/export_error.h"
#include "tables/export/export_table.h"
#include "tables/export/export_workbook_map.h"

#include <algorithm>
#include <exception>
#include <memory>

#include <QDebug>

namespace qv {

namespace {

QString variableText(const FormulaValue &value)
{
    return value.isText() ? value.asText() : plainText(value);
}

// A date variable's text is a formula expression such as DATEADD(TODAY(),-1,"days"), evaluated
// without columns, row or variables.
FormulaValue typeDateVariable(const QString &text)
{
    const ParsedFormula parsed = parseFormula(text);
    const QStringList noIds;
    const TableRow emptyRow;
    const FormulaVariables noVariables;
    const FormulaResult result = parsed.evaluate(FormulaContext{noIds, emptyRow, noVariables});
    const Conversion<FormulaDateTime> date =
        result.ok() ? result.value().toDate(QString()) : Conversion<FormulaDateTime>::failed();
    if (!date.ok)
        throw RunError(QStringLiteral("parse datetime failed"));
    return date.value ? FormulaValue::dateTime(*date.value) : FormulaValue();
}

QCoro::Task<void> runStageConfig(const StageConfig &config, RunContext &context, RunState &state,
                                 StageProgress &progress)
{
    if (const auto *filter = std::get_if<FilterConfig>(&config))
        co_await runFilterStage(*filter, context, state, progress);
    else if (const auto *sort = std::get_if<SortConfig>(&config))
        co_await runSortStage(*sort, context, state, progress);
    else if (const auto *add = std::get_if<AddColumnConfig>(&config))
        co_await runAddColumnStage(*add, context, state, progress);
    else if (const auto *update = std::get_if<UpdateColumnConfig>(&config))
        co_await runUpdateColumnStage(*update, context, state, progress);
    else if (const auto *group = std::get_if<GroupConfig>(&config))
        co_await runGroupStage(*group, context, state, progress);
}

// The export writer's view of the columns: the same positions and definitions, keyed by id.
ColumnMap exportColumns(const RunState &state)
{
    ColumnMap columns;
    columns.reserve(state.columnMap.size());
    for (const auto &[id, column] : state.columnMap)
        columns.insert(id, MappedColumn{column.position, column.column});
    return columns;
}

// The failures of one run in the order they came: the run ends with the first, and each other
// one is added to its message on a line of its own, so that one failed export hides no other. A
// failure that says what an earlier one said (every export without a temporary folder) is said once.
class RunFailures {
public:
    bool empty() const { return !m_first; }

    void add(std::exception_ptr failure)
    {
        const QString message = messageOf(failure);
        if (!m_first) {
            m_first = std::move(failure);
            m_messages << message;
        } else if (!m_messages.contains(message)) {
            m_messages << message;
        }
    }

    // Throws the first failure, as it was thrown when it is the only one.
    [[noreturn]] void rethrow() const
    {
        if (m_messages.size() == 1)
            std::rethrow_exception(m_first);
        const QString message = m_messages.join(u'\n');
        // The kind of the first failure tells what failed; a stage's failure may follow an export's.
        try {
            std::rethrow_exception(m_first);
        } catch (const ExportError &) {
            throw ExportError(message);
        } catch (...) {
            throw RunError(message);
        }
    }

private:
    static QString messageOf(const std::exception_ptr &failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("The run failed.");
        }
    }

    std::exception_ptr m_first;
    QStringList m_messages;
};

// Writes every export of `table`. An export that fails does not keep the ones after it from being
// written: its failure is added to `failures` and the next export goes on. Only a cancel ends it.
QCoro::Task<void> writeTableExports(const Pipeline &pipeline, const QString &table, RunContext &context,
                                    const RunState &state, WorkbookMap &workbooks, const OutputCallback &report,
                                    const EmptyOutputCallback &reportEmpty,
                                    const TemporaryDirectoryLookup &temporaryDirectory, RunFailures &failures)
{
    for (const ExportSpec &spec : pipeline.exports) {
        if (exportTableName(spec) != table)
            continue;
        context.throwIfCancelled();
        // Files and sheets come from rows: a table without any makes none, which is said.
        if (state.rows.rowCount() == 0 && reportEmpty)
            reportEmpty(spec);
        const ColumnMap columns = exportColumns(state);
        const ExportTable exported{columns, state.variables, state.rows, state.unmappedNames,
                                   [&context] { return context.isCancelled(); }};
        std::exception_ptr failure;
        try {
            co_await writeExports(exported, pipeline.input.keepUnmapped, spec, workbooks, report, temporaryDirectory);
        } catch (const RunCancelled &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        // A writer that saw the cancel stopped without its outputs.
        context.throwIfCancelled();
        if (failure)
            failures.add(std::move(failure));
    }
}

// Turns every workbook made so far into one "xlsx" output each.
QCoro::Task<void> reportWorkbooks(const std::shared_ptr<WorkbookMap> &workbooks, RunContext &context,
                                  const TemporaryDirectoryLookup &temporaryDirectory, const OutputCallback &report)
{
    if (workbooks->isEmpty())
        co_return;
    context.throwIfCancelled();
    const QString stagingDirectory = (co_await temporaryDirectory()) + QStringLiteral("/data");
    for (const std::unique_ptr<ExportWorkbook> &entry : workbooks->books()) {
        context.throwIfCancelled();
        if (entry->failed)
            continue;
        auto output = std::make_shared<RunOutput>(QStringLiteral("xlsx"));
        // Shares the ownership of the whole map, which holds the workbook.
        const std::shared_ptr<const ExportWorkbook> workbook(workbooks, entry.get());
        output->openBytes = [workbook] { return encodeExportWorkbook(*workbook); };
        const QString path = stagingDirectory + u'/' + entry->outputName;
        std::weak_ptr<RunOutput> weak = output;
        output->prepare = [weak, path, workbook] { return writeWorkbookOutput(weak, path, workbook); };
        // The name is the file name with ".xlsx", made safe and unique within the run.
        report(entry->outputName, output);
    }
}

// After a failure that ends the run: the workbooks made before it stay available, as the CSV outputs
// reported with them do (a workbook the failure left unfinished is not one of them).
QCoro::Task<void> keepWorkbooksOfAFailedRun(const std::shared_ptr<WorkbookMap> &workbooks, RunContext &context,
                                            const TemporaryDirectoryLookup &temporaryDirectory,
                                            const OutputCallback &report)
{
    try {
        co_await reportWorkbooks(workbooks, context, temporaryDirectory, report);
    } catch (const std::exception &e) {
        qWarning().noquote() << "the workbooks of a failed run were not kept:" << e.what();
    }
}

QCoro::Task<QString> noTemporaryDirectory()
{
    throw RunError(QStringLiteral("There is no temporary folder to stage the output files in."));
    co_return QString();
}

// The name a person knows the column of id `id` by: the first definition of that id among the
// input's columns and variables and the columns the stages make, whatever their order; empty when
// none defines it.
QString columnNameOf(const Pipeline &pipeline, const QString &id)
{
    const auto named = [&id](const QList<ColumnDefinition> &columns) {
        for (const ColumnDefinition &column : columns)
            if (column.id == id && !column.name.isEmpty())
                return column.name;
        return QString();
    };
    SchemaContext context;
    context.columns = pipeline.input.columns;
    context.variables = pipeline.input.variables;
    QString name = named(context.columns);
    if (name.isEmpty())
        name = named(context.variables);
    // Each stage's columns in turn: a grouping drops those it does not keep.
    for (qsizetype i = 0; name.isEmpty() && i < pipeline.stages.size(); ++i) {
        if (!pipeline.stages[i].config)
            continue;
        applySchema(*pipeline.stages[i].config, context);
        name = named(context.columns);
    }
    return name;
}

// The engines name a missing column by its id, which nobody knows it by: the stage's failure
// naming the column as the user named it, where there is a name.
std::exception_ptr namingTheColumn(const Pipeline &pipeline, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RunError &e) {
        const QString name = e.missingColumnId().isEmpty() ? QString() : columnNameOf(pipeline, e.missingColumnId());
        if (!name.isEmpty())
            return std::make_exception_ptr(e.naming(name));
    } catch (...) { }
    return failure;
}

} // namespace

FormulaVariables typeRunVariables(const Pipeline &pipeline, const FormulaVariables &variables)
{
    FormulaVariables typed;
    for (const ColumnDefinition &variable : pipeline.input.variables) {
        const auto it = variables.constFind(variable.id);
        if (it == variables.cend())
            continue;
        switch (variable.type) {
        case ColumnType::date: typed.insert(variable.id, typeDateVariable(variableText(*it))); break;
        case ColumnType::number: {
            const std::optional<double> number = readDecimalNumber(variableText(*it));
            typed.insert(variable.id, number ? FormulaValue::real(*number) : FormulaValue());
            break;
        }
        case ColumnType::text: typed.insert(variable.id, *it); break;
        }
    }
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (!isWithTimeKey(it.key()))
            continue;
        const Conversion<bool> flag = it.value().toBool();
        if (!flag.ok)
            throw RunError(QStringLiteral("invalid"));
        typed.insert(it.key(), flag.value ? FormulaValue::boolean(*flag.value) : FormulaValue());
    }
    return typed;
}

QCoro::Task<RestoreOperation> runStage(const Stage &stage, RunContext &context, RunState &state,
                                       StageProgress &progress)
{
    if (!stage.config)
        throw RunError(QStringLiteral("The stage \"%1\" has no configuration.").arg(stage.name));
    if (worksOnCopy(stage)) {
        // The copy shares the table's columns: it costs a pointer per column, not a pass over the rows.
        auto snapshot = std::make_shared<MainTableSnapshot>(snapshotMainTable(state));
        co_await runStageConfig(*stage.config, context, state, progress);
        RunState *target = &state;
        co_return RestoreOperation([target, snapshot] { restoreMainTable(*target, std::move(*snapshot)); });
    }
    co_await runStageConfig(*stage.config, context, state, progress);
    co_return RestoreOperation([] {});
}

QString emptyOutputText(const ExportSpec &spec)
{
    const QString table = exportTableName(spec);
    const QString tableText =
        table == mainTableName() ? QStringLiteral("the main table") : QStringLiteral("the table \"%1\"").arg(table);
    if (spec.fileNameFormula.value_or(false))
        return QStringLiteral("The %1 output of %2 was empty: the table has no rows, so no file was written.")
            .arg(spec.format, tableText);
    return QStringLiteral("The output \"%1.%2\" was empty: %3 has no rows, so no file was written.")
        .arg(spec.fileName, spec.format, tableText);
}

QCoro::Task<void> runPipeline(RunRequest request)
{
    RunContext &context = request.context;
    RunState &state = request.state;
    const Pipeline &pipeline = request.pipeline;
    const bool preview = request.preview;
    context.throwIfCancelled();
    state.variables = typeRunVariables(pipeline, state.variables);
    const TemporaryDirectoryLookup temporaryDirectory =
        request.temporaryDirectory ? std::move(request.temporaryDirectory) : noTemporaryDirectory;

    // Shared with the workbook outputs, which encode their workbook long after the run.
    auto workbooks = std::make_shared<WorkbookMap>(request.sheetRowLimit);
    // Nothing is reported once the run was cancelled.
    const OutputCallback report = [&context, onOutput = std::move(request.onOutput)](const QString &name,
                                                                                     const RunOutputPtr &output) {
        context.throwIfCancelled();
        if (onOutput)
            onOutput(name, output);
    };

    // A failed export lets the run go on to its other exports; the run fails once they are made.
    RunFailures failures;
    const int stagesToRun = std::clamp(request.stageCount, 0, int(pipeline.stages.size()));
    StageProgress spare;
    for (int j = 0; j < stagesToRun; ++j) {
        context.throwIfCancelled();
        co_await context.checkpoint();
        const Stage &stage = pipeline.stages[j];
        StageProgress &stageProgress =
            request.progress && std::size_t(j) < request.progress->size() ? (*request.progress)[std::size_t(j)] : spare;
        RestoreOperation restore;
        std::exception_ptr stageFailure;
        try {
            restore = co_await runStage(stage, context, state, stageProgress);
        } catch (const RunCancelled &) {
            throw;
        } catch (...) {
            stageFailure = std::current_exception();
        }
        if (stageFailure) {
            // The workbooks of the tables saved before the failed stage stay available, as the
            // CSV outputs reported with them do. The run ends with the failures so far, this one last.
            if (!preview)
                co_await keepWorkbooksOfAFailedRun(workbooks, context, temporaryDirectory, report);
            failures.add(namingTheColumn(pipeline, stageFailure));
            failures.rethrow();
        }
        context.throwIfCancelled();
        if (const std::optional<QString> saved = savedTableName(stage); saved && !preview)
            co_await writeTableExports(pipeline, *saved, context, state, *workbooks, report, request.onEmptyOutput,
                                       temporaryDirectory, failures);
        // A preview keeps the last stage's result, saved table or not: that is what it shows.
        if (!preview || j < stagesToRun - 1)
            restore();
        if (request.onStageDone)
            request.onStageDone(j + 1);
    }
    if (preview)
        co_return;

    co_await writeTableExports(pipeline, mainTableName(), context, state, *workbooks, report, request.onEmptyOutput,
                               temporaryDirectory, failures);
    if (!failures.empty()) {
        co_await keepWorkbooksOfAFailedRun(workbooks, context, temporaryDirectory, report);
        failures.rethrow();
    }
    co_await reportWorkbooks(workbooks, context, temporaryDirectory, report);
}

QCoro::Task<void> prepareOutput(RunOutputPtr output)
{
    if (!output || output->prepared)
        co_return;
    if (!output->prepare)
        throw RunError(QStringLiteral("This output cannot be saved."));
    co_await output->prepare();
    output->prepared = true;
}

} // namespace qv
