#include "runtime/filter_engine.h"

#include "core/formula/column_condition.h"
#include "core/formula/formula_registry.h"
#include "core/formula/formula_row_state.h"
#include "core/formula/parsed_formula.h"
#include "core/model/operator.h"
#include "core/model/pipeline.h"
#include "core/model/stage.h"
#include "core/table/zeroed_allocator.h"
#include "runtime/parallel_work.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_pipeline.h"
#include "runtime/run_state.h"
#include "runtime/run_variables.h"
#include "runtime/stage_progress.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

// The texts a leaf on a text column asks about, decided on the pool's stored units (Latin-1 bytes
// or UTF-16 units, see StringPool) as the formula functions compare them: by UTF-16 code units,
// letter case included.
class TextTest {
public:
    enum class Kind { equal, startsWith, endsWith, contains, blank };

    TextTest(Kind kind, const QString &needle, bool negated) : m_kind(kind), m_negated(negated)
    {
        m_wide.assign(reinterpret_cast<const char16_t *>(needle.utf16()), std::size_t(needle.size()));
        m_narrowable = std::all_of(m_wide.begin(), m_wide.end(), [](char16_t u) { return u < 256; });
        if (m_narrowable)
            for (const char16_t u : m_wide)
                m_narrow.push_back(char(static_cast<unsigned char>(u)));
    }

    bool holds(const StringPool::StoredBytes &text) const { return decide(text) != m_negated; }

private:
    bool decide(const StringPool::StoredBytes &text) const
    {
        if (m_kind == Kind::blank)
            return text.size == 0;
        if (!text.wide) {
            // Units below 256 only: a needle with any other unit is in no such text (but the empty one).
            if (!m_narrowable)
                return false;
            return matches(std::string_view(text.bytes, text.size), std::string_view(m_narrow));
        }
        // The units are not aligned in the pool.
        thread_local std::u16string units;
        units.resize(text.size / 2);
        std::memcpy(units.data(), text.bytes, text.size);
        return matches(std::u16string_view(units), std::u16string_view(m_wide));
    }

    template <class View>
    bool matches(View text, View needle) const
    {
        switch (m_kind) {
        case Kind::equal: return text == needle;
        case Kind::startsWith: return text.substr(0, needle.size()) == needle;
        case Kind::endsWith: return text.size() >= needle.size() && text.substr(text.size() - needle.size()) == needle;
        case Kind::contains: return text.find(needle) != View::npos;
        case Kind::blank: return text.empty();
        }
        return false;
    }

    Kind m_kind;
    bool m_negated;
    bool m_narrowable = true;
    std::u16string m_wide;
    std::string m_narrow;
};

// A condition tree whose every leaf answers from its column's typed cells, for up to 64 rows at
// once as ColumnCondition does: a case-sensitive text leaf on a text column decides each distinct
// text of the pool once (a pool id's verdict is kept for every later row that holds it), a number
// leaf goes through ColumnCondition. A row where some leaf's cell is not of its column's kind (the
// null text, a cell of another kind) is declined, for the general evaluation.
class TreeCondition {
public:
    static std::optional<TreeCondition> compile(const FilterCondition &root, const RunState &state)
    {
        TreeCondition tree;
        tree.m_cellCount = state.rows.columnCount();
        tree.m_pool = &state.rows.pool();
        const QStringList ids = orderedColumnIds(state);
        if (!tree.add(root, state, ids) || tree.m_texts == 0)
            return std::nullopt; // without a text leaf, ColumnCondition alone serves the tree
        return tree;
    }

    void evaluate(const RunTable &table, std::size_t first, std::size_t count, std::uint64_t &verdicts,
                  std::uint64_t &declined) const
    {
        const std::uint64_t rows = count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
        std::uint64_t untyped = 0;
        verdicts = evaluateNode(0, table, first, count, untyped) & rows;
        declined = untyped & rows;
        verdicts &= ~declined;
    }

private:
    struct Node {
        enum class Kind { all, any, text, number } kind = Kind::all;
        std::vector<std::size_t> children;
        std::size_t column = 0;
        std::optional<TextTest> text;
        std::optional<ColumnCondition> number;
        // A text leaf's verdicts by pool id: 0 not yet decided, 1 false, 2 true. Ranges on other threads
        // decide ids side by side; one that decides an id again writes what the other wrote.
        // The room comes untouched: only the pages of the ids met are ever written.
        std::shared_ptr<ZeroedVector<std::atomic<std::uint8_t>>> verdictOf;
        std::uint32_t ids = 0;
    };

    bool add(const FilterCondition &node, const RunState &state, const QStringList &ids)
    {
        if (m_nodes.size() > 4096)
            return false;
        const std::size_t index = m_nodes.size();
        m_nodes.emplace_back();
        if (node.group) {
            if (node.conditions.empty() || (node.op != QLatin1String("AND") && node.op != QLatin1String("OR")))
                return false;
            m_nodes[index].kind = node.op == QLatin1String("AND") ? Node::Kind::all : Node::Kind::any;
            for (const FilterCondition &child : node.conditions) {
                const std::size_t at = m_nodes.size();
                if (!add(child, state, ids))
                    return false;
                m_nodes[index].children.push_back(at);
            }
            return true;
        }
        const RunColumn *column = state.column(node.columnId);
        if (!column || std::size_t(column->position) >= m_cellCount)
            return false;
        const TableColumn &cells = state.rows.column(std::size_t(column->position));
        if (column->column.type == ColumnType::text && cells.storage() == TableColumn::Storage::text) {
            std::optional<TextTest> test = textTest(node);
            if (!test)
                return false;
            Node &leaf = m_nodes[index];
            leaf.kind = Node::Kind::text;
            leaf.column = std::size_t(column->position);
            leaf.text = std::move(test);
            leaf.ids = m_pool->size();
            leaf.verdictOf = std::make_shared<ZeroedVector<std::atomic<std::uint8_t>>>(leaf.ids);
            ++m_texts;
            return true;
        }
        if (column->column.type != ColumnType::number)
            return false;
        FormulaVariables variables = state.variables;
        const QString formula = expandOperatorTemplate(node.operator_, node.columnId, column->column.type, node.value,
                                                       node.useVar, node.caseSensitive, variables);
        std::optional<ColumnCondition> number =
            ColumnCondition::compile(parseFormula(formula), ids, m_cellCount, variables);
        if (!number)
            return false;
        m_nodes[index].kind = Node::Kind::number;
        m_nodes[index].number = std::move(number);
        return true;
    }

    // The test of a leaf on a text column that compares with its typed value as given, letter case
    // included; none for any other (lower case, a variable, a pattern).
    static std::optional<TextTest> textTest(const FilterCondition &node)
    {
        using K = TextTest::Kind;
        if (node.operator_ == Operator::isBlank || node.operator_ == Operator::isNotBlank)
            return TextTest(K::blank, QString(), node.operator_ == Operator::isNotBlank);
        if (!node.caseSensitive || node.useVar)
            return std::nullopt;
        switch (node.operator_) {
        case Operator::textEqual: return TextTest(K::equal, node.value, false);
        case Operator::textNotEqual: return TextTest(K::equal, node.value, true);
        case Operator::textStartsWith: return TextTest(K::startsWith, node.value, false);
        case Operator::textEndsWith: return TextTest(K::endsWith, node.value, false);
        case Operator::textContains: return TextTest(K::contains, node.value, false);
        case Operator::textNotContains: return TextTest(K::contains, node.value, true);
        default: return std::nullopt;
        }
    }

    std::uint64_t evaluateNode(std::size_t index, const RunTable &table, std::size_t first, std::size_t count,
                               std::uint64_t &untyped) const
    {
        const Node &node = m_nodes[index];
        switch (node.kind) {
        case Node::Kind::all: {
            std::uint64_t all = ~std::uint64_t(0);
            for (const std::size_t child : node.children)
                all &= evaluateNode(child, table, first, count, untyped);
            return all;
        }
        case Node::Kind::any: {
            std::uint64_t any = 0;
            for (const std::size_t child : node.children)
                any |= evaluateNode(child, table, first, count, untyped);
            return any;
        }
        case Node::Kind::number: {
            std::uint64_t verdicts = 0;
            std::uint64_t declined = 0;
            node.number->evaluate(table, first, count, verdicts, declined);
            untyped |= declined;
            return verdicts;
        }
        case Node::Kind::text: break;
        }
        const TableColumn &column = table.column(node.column);
        const StringPool &pool = table.pool();
        std::uint64_t holds = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t row = first + k;
            const std::uint32_t id = column.hasTyped(row) ? column.textIdAt(row) : 0;
            // The null text and ids interned after the tree was made go to the general evaluation.
            if (id == 0 || id >= node.ids) {
                untyped |= std::uint64_t(1) << k;
                continue;
            }
            std::atomic<std::uint8_t> &known = (*node.verdictOf)[id];
            std::uint8_t verdict = known.load(std::memory_order_relaxed);
            if (verdict == 0) {
                verdict = node.text->holds(pool.storedBytes(id)) ? 2 : 1;
                known.store(verdict, std::memory_order_relaxed);
            }
            holds |= std::uint64_t(verdict == 2) << k;
        }
        return holds;
    }

    std::vector<Node> m_nodes;
    std::size_t m_cellCount = 0;
    std::size_t m_texts = 0;
    const StringPool *m_pool = nullptr;
};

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

namespace {

// The verdicts of a filter's condition over a table's rows, worked out once per stage.
class RowVerdicts {
public:
    RowVerdicts(const FilterConfig &config, const RunState &state)
        : m_formula(filterStageFormula(config, state)), m_parsed(parseFormula(m_formula.text)),
          m_ids(orderedColumnIds(state)), m_variables(state.variables), m_table(state.rows)
    {
        for (auto it = m_formula.literals.begin(); it != m_formula.literals.end(); ++it)
            m_variables.insert(it.key(), it.value());
        // Number comparisons read the typed columns where they can; text comparisons decide each
        // distinct text once, beside them. Every row they decline goes through the formula.
        m_fast = ColumnCondition::compile(m_parsed, m_ids, state.rows.columnCount(), m_variables);
        if (!m_fast && !keepsStateBetweenRows(m_parsed))
            m_textual = TreeCondition::compile(config.condition, state);
    }

    const ParsedFormula &parsed() const { return m_parsed; }
    // A tree of its own for a range tested on another thread (call sites keep caches).
    ParsedFormula ownTree() const { return parseFormula(m_formula.text); }
    // Whether ranges of rows may be tested side by side, each by a tree of its own.
    bool splits() const { return !keepsStateBetweenRows(m_parsed); }

    // Marks the rows [begin, end) (begin a multiple of 64) that hold through `tree`; rows go in
    // blocks of 64, one word of verdicts.
    void test(const ParsedFormula &tree, std::size_t begin, std::size_t end, RowMarks &kept) const
    {
        for (std::size_t first = begin; first < end; first += 64) {
            const std::size_t count = std::min<std::size_t>(64, end - first);
            std::uint64_t verdicts = 0;
            std::uint64_t declined = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
            if (m_fast)
                m_fast->evaluate(m_table, first, count, verdicts, declined);
            else if (m_textual)
                m_textual->evaluate(m_table, first, count, verdicts, declined);
            for (; declined; declined &= declined - 1) {
                const int k = std::countr_zero(declined);
                const TableRow row(m_table, first + std::size_t(k));
                const FormulaResult result = tree.evaluate(FormulaContext{m_ids, row, m_variables});
                if (result.ok()) {
                    const Conversion<bool> verdict = result.value().toBool();
                    if (verdict.ok && verdict.value.value_or(false))
                        verdicts |= std::uint64_t(1) << k;
                }
            }
            kept.markWord(first / 64, verdicts);
        }
    }

    // Every row's verdict, ranges side by side where it pays.
    void testAll(RowMarks &kept, const CancelToken *cancel) const
    {
        const std::size_t total = m_table.rowCount();
        if (!splits()) {
            test(m_parsed, 0, total, kept);
            return;
        }
        forEachRange(
            total, [&](std::size_t begin, std::size_t end) { test(ownTree(), begin, end, kept); }, cancel);
    }

private:
    FilterFormula m_formula;
    ParsedFormula m_parsed;
    QStringList m_ids;
    FormulaVariables m_variables;
    const RunTable &m_table;
    std::optional<ColumnCondition> m_fast;
    std::optional<TreeCondition> m_textual;
};

// Adds the input columns a condition reads (by index among the input's) to `columns`; false unless
// every leaf names one input column and its verdict follows from the row alone, at any time: no
// date leaf (a date value may be a formula of today's date).
bool readsInputColumnsOnly(const FilterCondition &node, const PipelineInput &input, std::vector<std::size_t> &columns)
{
    if (node.group) {
        for (const FilterCondition &child : node.conditions)
            if (!readsInputColumnsOnly(child, input, columns))
                return false;
        return true;
    }
    qsizetype found = -1;
    for (qsizetype k = 0; k < input.columns.size(); ++k) {
        if (input.columns[k].id != node.columnId)
            continue;
        if (found >= 0)
            return false; // an id of two columns: the stage tells which it reads
        found = k;
    }
    if (found < 0 || input.columns[found].type == ColumnType::date)
        return false;
    if (std::find(columns.begin(), columns.end(), std::size_t(found)) == columns.end())
        columns.push_back(std::size_t(found));
    return true;
}

} // namespace

std::optional<RowTest> leadingRowTest(const Pipeline &pipeline, const RuntimeRecord &record)
{
    if (pipeline.stages.isEmpty())
        return std::nullopt;
    const Stage &stage = pipeline.stages.front();
    const FilterConfig *filter = stage.config ? std::get_if<FilterConfig>(&*stage.config) : nullptr;
    if (!filter || worksOnCopy(stage))
        return std::nullopt;
    RowTest test;
    if (!readsInputColumnsOnly(filter->condition, pipeline.input, test.columns))
        return std::nullopt;
    // The state the stage will see, but for its rows; a condition the stage would refuse (or the run,
    // its variables), or whose verdicts depend on the order of the rows, is left to the stage.
    auto state = std::make_shared<RunState>(createRunState(pipeline, record, RunTable()));
    std::shared_ptr<const RunState> shape = state;
    try {
        // The variables as the run types them before its first stage: a number variable a number.
        state->variables = typeRunVariables(pipeline, state->variables);
        const FilterFormula formula = filterStageFormula(*filter, *shape);
        const ParsedFormula parsed = parseFormula(formula.text);
        if (!parsed.root || keepsStateBetweenRows(parsed))
            return std::nullopt;
    } catch (const RunError &) {
        return std::nullopt;
    }
    // Each call on a state of its own: the source tests pieces of its rows side by side.
    test.keep = [shape, config = *filter](RunTable &rows) {
        RunState state = *shape;
        state.rows = std::move(rows);
        RowMarks kept(state.rows.rowCount());
        {
            const RowVerdicts verdicts(config, state);
            verdicts.test(verdicts.parsed(), 0, state.rows.rowCount(), kept);
        }
        rows = std::move(state.rows);
        return kept;
    };
    return test;
}

QCoro::Task<void> runFilterStage(const FilterConfig &config, RunContext &context, RunState &state,
                                 StageProgress &progress)
{
    const RowVerdicts verdicts(config, state);
    // The verdicts first, the table after: a yield may end in RunCancelled, and until the last row
    // was tested the rows stay where they are.
    const std::size_t total = state.rows.rowCount();
    RowMarks kept(total);
    if (worthSplitting(total) && verdicts.splits()) {
        // A large table is tested on every core, off the window's thread, each range by a tree of
        // its own; the ranges start at multiples of 64 rows, so each writes words of verdicts of its
        // own.
        const CancelToken *cancel = &context.cancelToken();
        QCoro::Task<void> testing = offThread(context, total, [&, cancel] { verdicts.testAll(kept, cancel); });
        co_await std::move(testing);
        progress.reportProgress(1);
    } else {
        std::size_t nextReport = 10;
        for (std::size_t first = 0; first < total; first += 64) {
            const std::size_t done = std::min(total, first + 64);
            verdicts.test(verdicts.parsed(), first, done, kept);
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
