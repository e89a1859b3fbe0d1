#include "runtime/filter_engine.h"

#include "core/formula/column_condition.h"
#include "core/formula/formula_registry.h"
#include "core/formula/formula_row_state.h"
#include "core/formula/parsed_formula.h"
#include "core/model/operator.h"
#include "runtime/parallel_work.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/run_variables.h"
#include "runtime/stage_progress.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>

namespace qv {

namespace {

// The hidden variable holding the empty value, which no literal can write.
const QString kNoValueName = QStringLiteral("__filterNoValue__");

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// The lexer ends a literal at the first double quote not preceded by a backslash and keeps
// backslashes as they are, so only these texts survive a round trip through a literal.
bool writableAsLiteral(const QString &text)
{
    return !text.contains(u'"') && !text.endsWith(u'\\');
}

QString varCall(const QString &name)
{
    return QStringLiteral("VAR(") + quoted(name) + u')';
}

QString textLiteral(const QString &value, FormulaVariables &literals)
{
    if (writableAsLiteral(value))
        return quoted(value);
    const QString name = QStringLiteral("__filterText%1__").arg(literals.size());
    literals.insert(name, FormulaValue::text(value));
    return varCall(name);
}

QString numberOperand(const QString &value, FormulaVariables &literals)
{
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    const QString trimmed = value.trimmed();
    if (plain.match(trimmed).hasMatch())
        return trimmed;
    const std::optional<double> number = readDecimalNumber(value);
    if (!number)
        throw RunError(QStringLiteral("The filter value \"%1\" is not a number.").arg(value));
    const QString name = QStringLiteral("__filterNumber%1__").arg(literals.size());
    literals.insert(name, FormulaValue::real(*number));
    return varCall(name);
}

void appendFormula(const FilterCondition &node, const RunState &state, QString &out, FormulaVariables &literals)
{
    if (node.group) {
        out += node.op;
        out += u'(';
        bool first = true;
        for (const FilterCondition &child : node.conditions) {
            if (!first)
                out += u',';
            first = false;
            appendFormula(child, state, out, literals);
        }
        out += u')';
        return;
    }
    const RunColumn *column = state.column(node.columnId);
    if (!column)
        throw RunError::missingColumn(QStringLiteral("filter column"), node.columnId);
    out += expandOperatorTemplate(node.operator_, node.columnId, column->column.type, node.value, node.useVar,
                                  node.caseSensitive, literals);
}

} // namespace

QString expandOperatorTemplate(Operator op, const QString &columnId, ColumnType type, const QString &value, bool useVar,
                               bool caseSensitive, FormulaVariables &literals)
{
    const QString columnCall = QStringLiteral("COLUMN(") + quoted(columnId) + u')';
    if (op == Operator::isBlank || op == Operator::isNotBlank) {
        // EQ is strict, so EQ(C,"") alone would call a cell without any value (a formula's empty
        // result, a missing answer) not blank; such a cell is blank just like the empty text that an
        // empty file cell reads as. Letter case does not matter here, so the column is not lowered.
        literals.insert(kNoValueName, FormulaValue());
        const QString blank = QStringLiteral("OR(EQ(%1,\"\"),EQ(%1,%2))").arg(columnCall, varCall(kNoValueName));
        return op == Operator::isBlank ? blank : QStringLiteral("NOT(") + blank + u')';
    }
    QString formula = operatorInfo(op).formulaTemplate;
    // Lower case applies to text columns only: lowering a number or a date would turn it into text.
    const bool lower = !caseSensitive && type == ColumnType::text;
    auto L = [lower](const QString &x) { return lower ? QStringLiteral("LOWER(") + x + u')' : x; };

    QString columnText;
    QString valueText;
    QString withTime;
    if (type == ColumnType::date) {
        columnText = columnCall;
        if (useVar) {
            valueText = varCall(value);
            withTime = varCall(withTimeKey(value));
        } else {
            valueText = value;
            withTime = dateTextHasTime(value) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
    } else {
        columnText = L(columnCall);
        const bool usesValue = formula.contains(QStringLiteral("@value"));
        if (useVar)
            valueText = L(varCall(value));
        else if (!usesValue)
            valueText = QString();
        else if (type == ColumnType::text)
            valueText = L(textLiteral(value, literals));
        else
            valueText = numberOperand(value, literals);
    }
    formula.replace(QStringLiteral("@column"), columnText);
    formula.replace(QStringLiteral("@value"), valueText);
    formula.replace(QStringLiteral("@wt"), withTime);
    return formula;
}

FilterFormula conditionToFormula(const FilterCondition &condition, const RunState &state)
{
    FilterFormula result;
    appendFormula(condition, state, result.text, result.literals);
    return result;
}

FilterFormula filterStageFormula(const FilterConfig &config, const RunState &state)
{
    return conditionToFormula(config.condition, state);
}

QCoro::Task<void> runFilterStage(const FilterConfig &config, RunContext &context, RunState &state,
                                 StageProgress &progress)
{
    const FilterFormula formula = filterStageFormula(config, state);
    const ParsedFormula parsed = parseFormula(formula.text);
    const QStringList ids = orderedColumnIds(state);
    FormulaVariables variables = state.variables;
    for (auto it = formula.literals.begin(); it != formula.literals.end(); ++it)
        variables.insert(it.key(), it.value());

    // Number comparisons read the typed columns where they can; every row they decline goes through
    // the formula.
    const std::optional<ColumnCondition> fast =
        ColumnCondition::compile(parsed, ids, state.rows.columnCount(), variables);

    // The verdicts first, the table after: a yield may end in RunCancelled, and until the last row
    // was tested the rows stay where they are. Rows go in blocks of 64, one word of verdicts.
    const std::size_t total = state.rows.rowCount();
    RowMarks kept(total);
    const RunTable &table = state.rows;
    // The verdicts of the rows [begin, end) (begin a multiple of 64) through `tree`.
    const auto testRows = [&](const ParsedFormula &tree, std::size_t begin, std::size_t end) {
        for (std::size_t first = begin; first < end; first += 64) {
            const std::size_t count = std::min<std::size_t>(64, end - first);
            std::uint64_t verdicts = 0;
            std::uint64_t declined = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
            if (fast)
                fast->evaluate(table, first, count, verdicts, declined);
            for (; declined; declined &= declined - 1) {
                const int k = std::countr_zero(declined);
                const TableRow row(table, first + std::size_t(k));
                const FormulaResult result = tree.evaluate(FormulaContext{ids, row, variables});
                if (result.ok()) {
                    const Conversion<bool> verdict = result.value().toBool();
                    if (verdict.ok && verdict.value.value_or(false))
                        verdicts |= std::uint64_t(1) << k;
                }
            }
            kept.markWord(first / 64, verdicts);
        }
    };
    if (worthSplitting(total) && !keepsStateBetweenRows(parsed)) {
        // A large table is tested on every core, off the window's thread, each range by a tree of
        // its own (call sites keep caches); the ranges start at multiples of 64 rows, so each
        // writes words of verdicts of its own.
        const CancelToken *cancel = &context.cancelToken();
        QCoro::Task<void> testing = offThread(context, total, [&, cancel] {
            forEachRange(
                total, [&](std::size_t begin, std::size_t end) { testRows(parseFormula(formula.text), begin, end); },
                cancel);
        });
        co_await std::move(testing);
        progress.reportProgress(1);
    } else {
        std::size_t nextReport = 10;
        for (std::size_t first = 0; first < total; first += 64) {
            const std::size_t done = std::min(total, first + 64);
            testRows(parsed, first, done);
            // Progress after every 10th row, as if the rows went one by one.
            for (; nextReport <= done; nextReport += 10)
                progress.reportProgress(double(nextReport) / double(total));
            if (done % 256 == 0 && context.sliceOver())
                co_await context.yieldNow();
        }
    }
    // Every column keeps the kept rows, in order, each on a core of its own.
    if (kept.count() != total) {
        RunTable &rows = state.rows;
        QCoro::Task<void> keeping =
            offThread(context, total, [&rows, &kept] { rows.keepRows(kept, columnPieceRunner()); });
        co_await std::move(keeping);
    }
}

} // namespace qv
