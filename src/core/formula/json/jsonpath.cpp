/*
 * Evaluates a parsed JSONPath query against a formula value that stands for a JSON document.
 * JsonPath::evaluate first checks the nesting depth, then lets an Evaluator turn a list of nodes
 * into the next list, segment by segment, and finally copies the selected nodes into the result.
 * Filters call back into the same Evaluator for their embedded queries, so one work counter and
 * one failure slot cover the whole evaluation. Node lists hold pointers into the document, which
 * therefore has to stay alive and unchanged meanwhile.
 */
#include "core/formula/json/jsonpath.h"

#include "core/formula/json/json_decode.h"
#include "core/formula/json/jsonpath_parser.h"
#include "core/formula/regex/iregexp.h"

#include <algorithm>

namespace qv {

namespace {

using namespace jsonpath;

// ---- The JSON view of a formula value ----
// A decoded JSON document is made of empty (null), boolean, integer, real, text, list and map
// values; every other kind is treated like null.
enum class JsonKind { Null, Boolean, Number, String, Array, Object };

// Integers and reals share one kind, which is what lets 1 and 1.0 compare as equal further down.
JsonKind kindOf(const FormulaValue &v)
{
    switch (v.kind()) {
    case FormulaValue::Kind::boolean: return JsonKind::Boolean;
    case FormulaValue::Kind::integer:
    case FormulaValue::Kind::real: return JsonKind::Number;
    case FormulaValue::Kind::text: return JsonKind::String;
    case FormulaValue::Kind::list: return JsonKind::Array;
    case FormulaValue::Kind::map: return JsonKind::Object;
    default: return JsonKind::Null;
    }
}

bool isInteger(const FormulaValue &v)
{
    return v.isInteger();
}
qint64 integerOf(const FormulaValue &v)
{
    return v.asInteger();
}
double numberOf(const FormulaValue &v)
{
    return v.numericValue();
}
bool booleanOf(const FormulaValue &v)
{
    return v.asBoolean();
}
const QString &textOf(const FormulaValue &v)
{
    return v.asText();
}
// Items of an array or members of an object.
qsizetype sizeOf(const FormulaValue &v)
{
    // Only for lists and maps: a value that is not a list is read as a map without a check.
    return v.isList() ? qsizetype(v.asList().size()) : qsizetype(v.asMap().size());
}
const FormulaValue &itemAt(const FormulaValue &v, qsizetype i)
{
    return v.asList()[size_t(i)];
}
const QString &keyAt(const FormulaValue &v, qsizetype i)
{
    return v.asMap()[size_t(i)].first;
}
const FormulaValue &valueAt(const FormulaValue &v, qsizetype i)
{
    return v.asMap()[size_t(i)].second;
}
// Searches in order and returns a pointer into v, or null when the key is absent. An absent member
// is thus distinct from a member whose value is null.
const FormulaValue *memberOf(const FormulaValue &v, const QString &key)
{
    for (const auto &[k, value] : v.asMap()) {
        if (k == key)
            return &value;
    }
    return nullptr;
}
FormulaValue makeText(const QString &s)
{
    return FormulaValue::text(s);
}
FormulaValue makeInteger(qint64 i)
{
    return FormulaValue::integer(i);
}
FormulaValue makeReal(double d)
{
    return FormulaValue::real(d);
}
FormulaValue makeBoolean(bool b)
{
    return FormulaValue::boolean(b);
}
FormulaValue makeNull()
{
    return FormulaValue();
}

// A value in a filter: a node of the document, a literal or a function result; Nothing when absent.
using Optional = std::optional<FormulaValue>;
using NodeList = std::vector<const FormulaValue *>;

bool lessByCodePoint(const QString &a, const QString &b)
{
    // UTF-16 order differs from code-point order only where a surrogate meets a unit at or above
    // U+E000; map surrogates above every other unit for the comparison.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Example: U+FF5E against U+1F600, whose first unit is 0xD83D. Plain units would put the
        // emoji first; with 0x10000 added, 0x1D83D sorts after 0xFF5E as the code points do.
        const auto key = [](char16_t c) { return QChar::isSurrogate(c) ? uint32_t(c) + 0x10000 : uint32_t(c); };
        return key(x) < key(y);
    }
    // One text is a prefix of the other here, or they are equal, so the shorter one is less.
    return a.size() < b.size();
}

bool numbersEqual(const FormulaValue &a, const FormulaValue &b)
{
    // Two integers are compared as 64-bit values because a double cannot tell 9007199254740993
    // from 9007199254740992. Once a real is involved, both sides go through double.
    if (isInteger(a) && isInteger(b))
        return integerOf(a) == integerOf(b);
    return numberOf(a) == numberOf(b);
}

bool numberLess(const FormulaValue &a, const FormulaValue &b)
{
    if (isInteger(a) && isInteger(b))
        return integerOf(a) < integerOf(b);
    return numberOf(a) < numberOf(b);
}

// Recurses along the nesting of both values. evaluate checks the document depth beforehand to keep
// that recursion bounded.
bool deepEqual(const FormulaValue &a, const FormulaValue &b)
{
    const JsonKind ka = kindOf(a);
    if (ka != kindOf(b))
        return false;
    switch (ka) {
    case JsonKind::Null: return true;
    case JsonKind::Boolean: return booleanOf(a) == booleanOf(b);
    case JsonKind::Number: return numbersEqual(a, b);
    case JsonKind::String: return textOf(a) == textOf(b);
    case JsonKind::Array: {
        const qsizetype n = sizeOf(a);
        if (n != sizeOf(b))
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            if (!deepEqual(itemAt(a, i), itemAt(b, i)))
                return false;
        }
        return true;
    }
    case JsonKind::Object: {
        const qsizetype n = sizeOf(a);
        if (n != sizeOf(b))
            return false;
        // Members are matched by key, so their order does not matter. With equal sizes and unique
        // keys, finding each key of a in b is enough; no second pass from b is needed.
        for (qsizetype i = 0; i < n; ++i) {
            const FormulaValue *other = memberOf(b, keyAt(a, i));
            if (!other || !deepEqual(valueAt(a, i), *other))
                return false;
        }
        return true;
    }
    }
    return false;
}

// Two absent values are equal, while an absent value and a present null are not.
bool equalOptional(const Optional &a, const Optional &b)
{
    if (!a || !b)
        return !a && !b;
    return deepEqual(*a, *b);
}

// Orders only number against number and text against text. Other pairs, mixed kinds and absent
// values give false in both directions, so "not less" does not imply "greater or equal".
bool lessOptional(const Optional &a, const Optional &b)
{
    if (!a || !b)
        return false;
    const JsonKind ka = kindOf(*a);
    const JsonKind kb = kindOf(*b);
    if (ka == JsonKind::Number && kb == JsonKind::Number)
        return numberLess(*a, *b);
    if (ka == JsonKind::String && kb == JsonKind::String)
        return lessByCodePoint(textOf(*a), textOf(*b));
    return false;
}

FormulaValue literalValue(const Literal &lit)
{
    switch (lit.kind) {
    case Literal::Kind::String: return makeText(lit.string);
    case Literal::Kind::Integer: return makeInteger(lit.integer);
    case Literal::Kind::Real: return makeReal(lit.real);
    case Literal::Kind::True: return makeBoolean(true);
    case Literal::Kind::False: return makeBoolean(false);
    case Literal::Kind::Null: break;
    }
    return makeNull();
}

// A surrogate pair counts once and a lone surrogate counts as one: a letter followed by an emoji
// has three units but a count of 2.
qint64 codePointCount(const QString &s)
{
    qint64 n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

// Arrays and objects nested deeper than this, counted from the document's root, make a selection
// fail before it starts: the descendant segment and value comparisons recurse along the nesting.
constexpr int kMaxDocumentDepth = kJsonMaxDepth;

// Whether `root` nests no deeper than kMaxDocumentDepth, checked without recursion.
bool withinDocumentDepth(const FormulaValue &root)
{
    // An explicit stack stands in for recursion, as the check itself must cope with a document of
    // any depth.
    std::vector<std::pair<const FormulaValue *, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        // The pair is copied, so node and depth remain usable after the pop.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        const JsonKind k = kindOf(*node);
        if (k != JsonKind::Array && k != JsonKind::Object)
            continue;
        // The root container is level 1: 200 nested containers pass and the 201st fails. Scalars
        // add no level.
        if (depth + 1 > kMaxDocumentDepth)
            return false;
        for (qsizetype i = 0; i < sizeOf(*node); ++i)
            pending.emplace_back(k == JsonKind::Array ? &itemAt(*node, i) : &valueAt(*node, i), depth + 1);
    }
    return true;
}

// Lives for one evaluation of one document. Its methods are const but update the mutable work
// counter and failure, so an instance must not be shared between threads.
class Evaluator {
public:
    explicit Evaluator(const FormulaValue &root) : m_root(root) { }

    // Set once a limit is passed; every step after it does nothing and what it gives is void.
    const std::optional<QString> &failure() const { return m_failure; }

    // Starts from the root, or from the current node for a relative query. A query without
    // segments selects that start node itself. On failure the result is empty, which looks like
    // "nothing selected", so the outer caller has to ask failure().
    NodeList run(const Query &q, const FormulaValue &current) const
    {
        NodeList nodes{q.relative ? &current : &m_root};
        for (const Segment &segment : q.segments) {
            NodeList next;
            for (const FormulaValue *node : nodes) {
                if (segment.descendant)
                    descend(*node, segment, &next);
                else
                    apply(*node, segment, &next);
                if (m_failure)
                    return {};
            }
            nodes.swap(next);
            if (nodes.empty())
                break;
        }
        return nodes;
    }

private:
    // Counts one step of work; false (and the failure set) once the evaluation has done too much.
    bool countStep() const
    {
        if (m_failure)
            return false;
        // Exactly kJsonPathMaxWork steps are allowed; the next one sets the failure.
        if (++m_work > kJsonPathMaxWork) {
            m_failure = QStringLiteral("the query takes more than %1 steps").arg(kJsonPathMaxWork);
            return false;
        }
        return true;
    }

    void push(NodeList *out, const FormulaValue *node) const
    {
        if (!countStep())
            return;
        // The limit applies to the list being filled, so each segment and each embedded query has
        // its own count, unlike the work counter.
        if (qint64(out->size()) >= kJsonPathMaxNodes) {
            m_failure = QStringLiteral("the query selects more than %1 nodes").arg(kJsonPathMaxNodes);
            return;
        }
        out->push_back(node);
    }

    // The node, then its descendants in document order (children before their children).
    void descend(const FormulaValue &node, const Segment &segment, NodeList *out) const
    {
        // A visited node costs a step even when it selects nothing, so walking a large document
        // without matches is limited too.
        if (!countStep())
            return;
        apply(node, segment, out);
        const JsonKind k = kindOf(node);
        if (k == JsonKind::Array) {
            // No failure test is needed in the loop: after a failure each call returns at its
            // first line.
            for (qsizetype i = 0; i < sizeOf(node); ++i)
                descend(itemAt(node, i), segment, out);
        } else if (k == JsonKind::Object) {
            for (qsizetype i = 0; i < sizeOf(node); ++i)
                descend(valueAt(node, i), segment, out);
        }
    }

    void apply(const FormulaValue &node, const Segment &segment, NodeList *out) const
    {
        // Selectors add their results one after the other and duplicates are kept, so [0,0]
        // selects the first item twice.
        for (const Selector &s : segment.selectors) {
            if (m_failure)
                return;
            select(node, s, out);
        }
    }

    // A selector that does not fit the kind of the node, such as a name on an array, selects
    // nothing and is no error.
    void select(const FormulaValue &node, const Selector &s, NodeList *out) const
    {
        const JsonKind k = kindOf(node);
        switch (s.kind) {
        case Selector::Kind::Name:
            if (k == JsonKind::Object) {
                if (const FormulaValue *v = memberOf(node, s.name))
                    push(out, v);
            }
            return;
        case Selector::Kind::Wildcard:
            if (k == JsonKind::Array) {
                for (qsizetype i = 0; i < sizeOf(node) && !m_failure; ++i)
                    push(out, &itemAt(node, i));
            } else if (k == JsonKind::Object) {
                for (qsizetype i = 0; i < sizeOf(node) && !m_failure; ++i)
                    push(out, &valueAt(node, i));
            }
            return;
        case Selector::Kind::Index:
            if (k == JsonKind::Array) {
                const qint64 len = sizeOf(node);
                // Negative indexes count from the end: with 3 items, -1 becomes 2, while -4
                // becomes -1 and fails the range check.
                const qint64 i = s.index < 0 ? len + s.index : s.index;
                if (i >= 0 && i < len)
                    push(out, &itemAt(node, i));
            }
            return;
        case Selector::Kind::Slice:
            if (k == JsonKind::Array)
                slice(node, s, out);
            return;
        case Selector::Kind::Filter:
            if (k == JsonKind::Array) {
                // Each tested child costs a step before its filter runs. If the filter itself hits
                // a limit, the push after it does nothing and the loop condition ends the loop.
                for (qsizetype i = 0; i < sizeOf(node) && countStep(); ++i) {
                    if (test(*s.filter, itemAt(node, i)))
                        push(out, &itemAt(node, i));
                }
            } else if (k == JsonKind::Object) {
                // The filter sees the value of the member as its current node; the key is not
                // passed on.
                for (qsizetype i = 0; i < sizeOf(node) && countStep(); ++i) {
                    if (test(*s.filter, valueAt(node, i)))
                        push(out, &valueAt(node, i));
                }
            }
            return;
        }
    }

    void slice(const FormulaValue &node, const Selector &s, NodeList *out) const
    {
        const qint64 len = sizeOf(node);
        const qint64 step = s.step;
        if (step == 0)
            return;
        const auto normalize = [len](qint64 i) { return i >= 0 ? i : len + i; };
        if (step > 0) {
            // Clamping turns out-of-range bounds into the nearest end. Example with 5 items and
            // [1:-1]: lower is 1, upper is 5 - 1 = 4, and items 1, 2 and 3 are selected.
            const qint64 lower = std::clamp<qint64>(normalize(s.start.value_or(0)), 0, len);
            const qint64 upper = std::clamp<qint64>(normalize(s.end.value_or(len)), 0, len);
            for (qint64 i = lower; i < upper && !m_failure; i += step)
                push(out, &itemAt(node, i));
        } else {
            // Going backwards, the start is inclusive and the end exclusive, so -1 has to be a
            // possible lower bound or item 0 could not be reached. Example with 5 items and
            // [::-2]: upper is 4, the default end -6 clamps to -1, and items 4, 2 and 0 are
            // selected.
            const qint64 upper = std::clamp<qint64>(s.start ? normalize(*s.start) : len - 1, -1, len - 1);
            const qint64 lower = std::clamp<qint64>(s.end ? normalize(*s.end) : -len - 1, -1, len - 1);
            for (qint64 i = upper; lower < i && !m_failure; i += step)
                push(out, &itemAt(node, i));
        }
    }

    // Or and And stop at the first operand that decides them. After a failure the answer has no
    // meaning, for instance a negated query test turns true, but evaluate then discards the nodes.
    bool test(const LogicalExpr &e, const FormulaValue &current) const
    {
        switch (e.kind) {
        case LogicalExpr::Kind::Or:
            return std::any_of(e.operands.begin(), e.operands.end(), [&](const auto &o) { return test(*o, current); });
        case LogicalExpr::Kind::And:
            return std::all_of(e.operands.begin(), e.operands.end(), [&](const auto &o) { return test(*o, current); });
        case LogicalExpr::Kind::Not: return !test(*e.operands[0], current);
        // Tests for existence, not truth: a selected node that holds false or null passes.
        case LogicalExpr::Kind::QueryTest: return !run(*e.query, current).empty();
        case LogicalExpr::Kind::FunctionTest: return logicalFunction(*e.function, current);
        case LogicalExpr::Kind::Comparison: break;
        }
        // Only comparisons get here; the other kinds have returned above.
        const Optional a = comparable(e.left, current);
        const Optional b = comparable(e.right, current);
        switch (e.op) {
        case CompareOp::Equal: return equalOptional(a, b);
        case CompareOp::NotEqual: return !equalOptional(a, b);
        case CompareOp::Less: return lessOptional(a, b);
        // The equality part makes <= true for two absent values and for equal values that have no
        // order, such as null <= null.
        case CompareOp::LessEqual: return lessOptional(a, b) || equalOptional(a, b);
        // Swaps the operands instead of negating LessEqual, which would come out true for pairs
        // without an order, such as a number and a text.
        case CompareOp::Greater: return lessOptional(b, a);
        case CompareOp::GreaterEqual: return lessOptional(b, a) || equalOptional(a, b);
        }
        return false;
    }

    // A query used as a value counts only if it selects exactly one node; none or several give an
    // absent value. The node is returned as a FormulaValue, not as a pointer into the document.
    Optional singular(const Query &q, const FormulaValue &current) const
    {
        const NodeList nodes = run(q, current);
        if (nodes.size() != 1)
            return std::nullopt;
        return *nodes[0];
    }

    Optional comparable(const Comparable &c, const FormulaValue &current) const
    {
        switch (c.kind) {
        case Comparable::Kind::Literal: return literalValue(c.literal);
        case Comparable::Kind::Query: return singular(*c.query, current);
        case Comparable::Kind::Function: return valueFunction(*c.function, current);
        }
        return std::nullopt;
    }

    Optional valueArg(const FunctionArg &arg, const FormulaValue &current) const
    {
        switch (arg.kind) {
        case FunctionArg::Kind::Literal: return literalValue(arg.literal);
        case FunctionArg::Kind::Query: return singular(*arg.query, current);
        case FunctionArg::Kind::Function: return valueFunction(*arg.function, current);
        // A logical argument has no value form, so it is treated as absent.
        case FunctionArg::Kind::Logical: break;
        }
        return std::nullopt;
    }

    // Relies on the parsed expression for the number and kind of its arguments: they are accessed
    // by position, and the query of count and value is used without looking at the argument kind.
    Optional valueFunction(const FunctionExpr &f, const FormulaValue &current) const
    {
        switch (f.name) {
        case FunctionExpr::Name::Length: {
            const Optional v = valueArg(f.args[0], current);
            if (!v)
                return std::nullopt;
            switch (kindOf(*v)) {
            case JsonKind::String: return makeInteger(codePointCount(textOf(*v)));
            case JsonKind::Array:
            case JsonKind::Object: return makeInteger(sizeOf(*v));
            // Numbers, booleans and null have no length; the result is absent, not 0.
            default: return std::nullopt;
            }
        }
        // Counts selected nodes, with duplicates, and gives 0 when nothing is selected.
        case FunctionExpr::Name::Count: return makeInteger(qint64(run(*f.args[0].query, current).size()));
        case FunctionExpr::Name::Value: {
            const NodeList nodes = run(*f.args[0].query, current);
            if (nodes.size() != 1)
                return std::nullopt;
            return *nodes[0];
        }
        default: return std::nullopt;
        }
    }

    // An absent or non-text argument gives false and not a failure, so one odd item does not end
    // the whole selection.
    bool logicalFunction(const FunctionExpr &f, const FormulaValue &current) const
    {
        const Optional text = valueArg(f.args[0], current);
        const Optional pattern = valueArg(f.args[1], current);
        if (!text || !pattern || kindOf(*text) != JsonKind::String || kindOf(*pattern) != JsonKind::String)
            return false;
        // A null result means the pattern is not usable, and the test is then false.
        const auto re = IRegexp::cached(textOf(*pattern));
        if (!re)
            return false;
        // Every name other than Match is run as a search, so a further logical function would need
        // a branch of its own.
        return f.name == FunctionExpr::Name::Match ? re->matches(textOf(*text)) : re->searches(textOf(*text));
    }

    const FormulaValue &m_root;
    // Shared by the main query and the queries inside filters, so nested filters cannot each start
    // with a fresh allowance.
    mutable qint64 m_work = 0;
    mutable std::optional<QString> m_failure;
};

} // namespace

// Returns null when the parser gives no query; the error pointer is handed on for the parser to
// fill in.
std::shared_ptr<const JsonPath> JsonPath::parse(const QString &query, QString *error)
{
    auto parsed = JsonPathParser::parse(query, error);
    if (!parsed)
        return nullptr;
    std::shared_ptr<JsonPath> path(new JsonPath);
    path->m_query = std::move(parsed);
    return path;
}

// Makes the filter equality available to callers: 1 equals 1.0, and the order of object members is
// ignored.
bool jsonValuesEqual(const FormulaValue &a, const FormulaValue &b)
{
    return deepEqual(a, b);
}

JsonPathResult JsonPath::evaluate(const FormulaValue &document) const
{
    JsonPathResult result;
    // Has to come before the evaluator runs, as descend and deepEqual recurse along the nesting.
    if (!withinDocumentDepth(document)) {
        result.error = QStringLiteral("the document is nested deeper than %1 levels").arg(kMaxDocumentDepth);
        return result;
    }
    const Evaluator evaluator(document);
    const NodeList nodes = evaluator.run(*m_query, document);
    // Checked before the nodes are used, because the list is empty both after a failure and when
    // nothing matches. A query without matches is still ok, with no values.
    if (evaluator.failure()) {
        result.error = *evaluator.failure();
        return result;
    }
    result.ok = true;
    result.values.reserve(nodes.size());
    // Copies the values out of the document, so the result holds no node pointers.
    for (const FormulaValue *n : nodes)
        result.values.push_back(*n);
    return result;
}

// Drops the error: a failed evaluation gives an empty list just as one without matches does.
// Callers that need to tell them apart use evaluate.
std::vector<FormulaValue> JsonPath::select(const FormulaValue &document) const
{
    return evaluate(document).values;
}

} // namespace qv
