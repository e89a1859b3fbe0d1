/*
 * Turns query text into a Query tree by recursive descent over one shared cursor, m_i, with no
 * separate token pass. run starts at "$" and query collects segments, whose filters go through
 * logical, orExpr, andExpr, basic and primary, which can lead back into query and function. Types
 * are checked while the tree is built: an expression stays an undecided Operand until its caller
 * makes it a test, a comparison side or an argument. A failure travels up as false or nullptr,
 * while fail keeps the first message and position for run to report.
 */
#include "core/formula/json/jsonpath_parser.h"

namespace qv {

namespace {

using namespace jsonpath;

// Indices and slice bounds are limited to the exactly representable integers of I-JSON.
constexpr qint64 kMaxExactInteger = (qint64(1) << 53) - 1;
// Nesting of filters, parentheses, negations and function calls, so that a hostile query
// cannot exhaust the stack.
constexpr int kMaxDepth = 200;

// ASCII only, because integer and hex4 compute a digit's value as c - u'0'; digits of other
// scripts would give wrong numbers.
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Decides what a call may be used for: a Value result can be compared, a Logical one can stand
// alone as a test. A function added to the enum counts as Value unless it is listed here.
Type resultType(const FunctionExpr &f)
{
    switch (f.name) {
    case FunctionExpr::Name::Match:
    case FunctionExpr::Name::Search: return Type::Logical;
    default: return Type::Value;
    }
}

// What a basic expression turned out to be: a full logical expression, or a lone literal, query
// or function call whose role (test, comparison operand, function argument) the caller decides.
struct Operand {
    // Test this first: when it is set the expression is already logical, and bare still holds its
    // default, a null literal that was never in the query.
    std::shared_ptr<LogicalExpr> expr;
    Comparable bare;
};

// Good for one run only, as the cursor and the recorded error are never reset.
class Parser {
public:
    explicit Parser(const QString &text) : m_t(text), m_n(text.size()) { }

    std::shared_ptr<const Query> run(QString *error)
    {
        std::shared_ptr<Query> q;
        // query accepts "@" as well as "$", so the outermost query needs its own test: "@" refers
        // to the node a filter is looking at, and there is none here.
        if (peek() != u'$')
            fail(QStringLiteral("a query starts with \"$\""));
        else
            q = query(0);
        // The whole text must be consumed. query gives back blanks that no segment follows, so
        // "$.a " fails here at position 3.
        if (q && m_i != m_n)
            fail(QStringLiteral("unexpected character"));
        if (!m_error.isEmpty()) {
            if (error)
                *error = QStringLiteral("invalid JSONPath query at %1: %2").arg(m_errorPos).arg(m_error);
            return nullptr;
        }
        return q;
    }

private:
    // Records only the first message, with the cursor as it stood then, so a later failure cannot
    // hide the cause. Returns false so that bool methods can fail in one statement; those
    // returning pointers call it and then return nullptr. A message must not be empty, since run
    // takes an empty m_error for success.
    bool fail(const QString &message)
    {
        if (m_error.isEmpty()) {
            m_error = message;
            m_errorPos = m_i;
        }
        return false;
    }

    bool atEnd() const { return m_i >= m_n; }
    // Past the end this gives 0, which matches no syntax character, so callers can look ahead
    // without a bounds test. A U+0000 in the text looks the same, and atEnd tells the two apart.
    char16_t peek(qsizetype k = 0) const { return m_i + k < m_n ? m_t[m_i + k].unicode() : char16_t(0); }
    void skipBlanks()
    {
        while (!atEnd() && isBlank(peek()))
            ++m_i;
    }

    // Expects the cursor on "$" or "@" and steps over it unchecked. "$.a[0]" gives two segments, a
    // name and an index.
    std::shared_ptr<Query> query(int depth)
    {
        // The depth limit is tested here and in basic. That is enough, because a filter, a
        // parenthesis and an argument list each lead to basic, so no recursion goes round without
        // meeting one of the two.
        if (depth > kMaxDepth) {
            fail(QStringLiteral("query nested too deeply"));
            return nullptr;
        }
        auto q = std::make_shared<Query>();
        q->relative = peek() == u'@';
        ++m_i;
        for (;;) {
            // Blanks may separate segments, but after the last one they belong to whatever
            // follows, so the cursor goes back: in "@.a == 1" it ends right after "a".
            const qsizetype save = m_i;
            skipBlanks();
            if (peek() != u'[' && peek() != u'.') {
                m_i = save;
                return q;
            }
            Segment s;
            if (!segment(&s, depth))
                return nullptr;
            q->segments.push_back(std::move(s));
        }
    }

    // Expects "[" or "." at the cursor. Blanks are not skipped after a dot, so "$. a" fails in
    // memberName.
    bool segment(Segment *s, int depth)
    {
        if (peek() == u'[')
            return bracketed(s, depth);
        ++m_i; // '.'
        if (peek() == u'.') {
            ++m_i;
            s->descendant = true;
            // Brackets may follow two dots but not one: "$..[0]" is a descendant segment, while
            // "$.[0]" reaches memberName and is refused.
            if (peek() == u'[')
                return bracketed(s, depth);
        }
        if (peek() == u'*') {
            ++m_i;
            // A default Selector is already a wildcard.
            s->selectors.push_back(Selector{});
            return true;
        }
        return memberName(s);
    }

    // A name-first or name-char at the cursor; its length in code units, 0 when there is none.
    qsizetype nameUnit(bool first) const
    {
        const char16_t c = peek();
        // Needed because peek gives 0 at the end as well as for a real U+0000; neither continues a
        // name.
        if (atEnd())
            return 0;
        if (isAlpha(c) || c == u'_' || (!first && isDigit(c)))
            return 1;
        if (c < 0x80)
            return 0;
        // A character outside the basic plane takes two code units and counts only as a complete
        // pair. Half a pair gives 0, which ends the name there or, at its start, makes memberName
        // fail.
        if (QChar::isHighSurrogate(c))
            return QChar::isLowSurrogate(peek(1)) && m_i + 1 < m_n ? 2 : 0;
        return QChar::isLowSurrogate(c) ? 0 : 1;
    }

    bool memberName(Segment *s)
    {
        const qsizetype begin = m_i;
        qsizetype len = nameUnit(true);
        if (len == 0)
            return fail(QStringLiteral("expected a member name"));
        // Only the first character is held to the stricter rule, so "a1" is a name and "1a" is
        // not.
        while (len > 0) {
            m_i += len;
            len = nameUnit(false);
        }
        Selector sel;
        sel.kind = Selector::Kind::Name;
        sel.name = m_t.mid(begin, m_i - begin);
        s->selectors.push_back(std::move(sel));
        return true;
    }

    // At least one selector is required, and one must follow each comma: "[]" and "['a',]" both
    // fail in selector.
    bool bracketed(Segment *s, int depth)
    {
        ++m_i; // '['
        skipBlanks();
        for (;;) {
            Selector sel;
            if (!selector(&sel, depth))
                return false;
            s->selectors.push_back(std::move(sel));
            skipBlanks();
            if (peek() == u']') {
                ++m_i;
                return true;
            }
            if (peek() != u',')
                return fail(QStringLiteral("expected \",\" or \"]\""));
            ++m_i;
            skipBlanks();
        }
    }

    bool startsInteger() const { return isDigit(peek()) || peek() == u'-'; }

    // The first character settles the kind, except that an integer may be an index or the start of
    // a slice; only a colon after it, blanks allowed, tells which.
    bool selector(Selector *sel, int depth)
    {
        const char16_t c = peek();
        if (c == u'\'' || c == u'"') {
            sel->kind = Selector::Kind::Name;
            return stringLiteral(&sel->name);
        }
        if (c == u'*') {
            ++m_i;
            sel->kind = Selector::Kind::Wildcard;
            return true;
        }
        if (c == u'?') {
            ++m_i;
            skipBlanks();
            sel->kind = Selector::Kind::Filter;
            sel->filter = logical(depth + 1);
            return sel->filter != nullptr;
        }
        // From here on the text starts with an integer or a colon. So when no colon is found
        // below, start is certain to be set and can be dereferenced.
        if (!startsInteger() && c != u':')
            return fail(QStringLiteral("expected a selector"));
        std::optional<qint64> start;
        if (startsInteger()) {
            qint64 v = 0;
            if (!integer(&v))
                return false;
            start = v;
        }
        const qsizetype save = m_i;
        skipBlanks();
        if (peek() != u':') {
            m_i = save;
            sel->kind = Selector::Kind::Index;
            sel->index = *start;
            return true;
        }
        ++m_i;
        sel->kind = Selector::Kind::Slice;
        // Absent bounds stay empty rather than becoming 0, because their meaning depends on the
        // direction of the step. "[::-1]" leaves start and end unset with step -1, and "[1:5]"
        // keeps the default step 1. A step of 0 is accepted here, so evaluation has to expect it.
        sel->start = start;
        skipBlanks();
        if (startsInteger()) {
            qint64 v = 0;
            if (!integer(&v))
                return false;
            sel->end = v;
            skipBlanks();
        }
        if (peek() == u':') {
            ++m_i;
            skipBlanks();
            if (startsInteger() && !integer(&sel->step))
                return false;
        }
        return true;
    }

    // Reads an index, slice bound or step, writing *value only on success. It is stricter than
    // numberLiteral: "-0" is refused, and so is any magnitude above kMaxExactInteger.
    bool integer(qint64 *value)
    {
        const bool negative = peek() == u'-';
        if (negative)
            ++m_i;
        if (!isDigit(peek()))
            return fail(QStringLiteral("expected a digit"));
        if (peek() == u'0') {
            ++m_i;
            if (negative)
                return fail(QStringLiteral("\"-0\" is not an index"));
            if (isDigit(peek()))
                return fail(QStringLiteral("leading zeros are not allowed"));
            *value = 0;
            return true;
        }
        qint64 v = 0;
        while (isDigit(peek())) {
            v = v * 10 + (peek() - u'0');
            // Testing after every digit keeps v from overflowing: it is at most 2^53 - 1 before
            // the next multiplication, and ten times that plus 9 still fits in 64 bits.
            if (v > kMaxExactInteger)
                return fail(QStringLiteral("integer out of range"));
            ++m_i;
        }
        *value = negative ? -v : v;
        return true;
    }

    // Value of the four hex digits starting at the given position, or -1 when one is missing or
    // invalid; -1 cannot be mistaken for a value, which lies in 0 to 65535. The cursor does not
    // move, so stringLiteral can look ahead to a second escape.
    int hex4(qsizetype at) const
    {
        int v = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            if (at + k >= m_n)
                return -1;
            const char16_t c = m_t[at + k].unicode();
            int h;
            if (isDigit(c))
                h = c - u'0';
            else if (c >= u'a' && c <= u'f')
                h = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                h = c - u'A' + 10;
            else
                return -1;
            v = v * 16 + h;
        }
        return v;
    }

    // Appends the decoded text to *out, which callers pass in empty. The opening quote, single or
    // double, is the only one that ends the string; the other kind is an ordinary character inside
    // it.
    bool stringLiteral(QString *out)
    {
        const char16_t quote = peek();
        ++m_i;
        for (;;) {
            if (atEnd())
                return fail(QStringLiteral("unterminated string"));
            const char16_t c = peek();
            if (c == quote) {
                ++m_i;
                return true;
            }
            if (c == u'\\') {
                ++m_i;
                const char16_t e = peek();
                // Steps past the escape letter even at the end of the text, where the cursor then
                // lies one beyond m_n; the default case takes that step back before reporting.
                ++m_i;
                switch (e) {
                case u'b': *out += QChar(0x08); break;
                case u'f': *out += QChar(0x0C); break;
                case u'n': *out += QChar(0x0A); break;
                case u'r': *out += QChar(0x0D); break;
                case u't': *out += QChar(0x09); break;
                case u'/': *out += QChar(u'/'); break;
                case u'\\': *out += QChar(u'\\'); break;
                case u'u': {
                    const int v = hex4(m_i);
                    if (v < 0)
                        return fail(QStringLiteral("invalid \\u escape"));
                    m_i += 4;
                    if (QChar::isLowSurrogate(char16_t(v)))
                        return fail(QStringLiteral("lone low surrogate"));
                    if (QChar::isHighSurrogate(char16_t(v))) {
                        const int low = peek() == u'\\' && peek(1) == u'u' ? hex4(m_i + 2) : -1;
                        if (low < 0 || !QChar::isLowSurrogate(char16_t(low)))
                            return fail(QStringLiteral("lone high surrogate"));
                        m_i += 6;
                        *out += QChar(char16_t(v));
                        *out += QChar(char16_t(low));
                    } else {
                        *out += QChar(char16_t(v));
                    }
                    break;
                }
                default:
                    // Only the quote that opened the string can be escaped, so \" inside single
                    // quotes is an error.
                    if (e == quote && !atEnd()) {
                        *out += QChar(e);
                        break;
                    }
                    --m_i;
                    return fail(QStringLiteral("invalid escape"));
                }
                continue;
            }
            if (c < 0x20)
                return fail(QStringLiteral("control character in string"));
            // Raw text must also hold complete surrogate pairs, so with the same rule for escapes
            // a decoded string never contains half of one.
            if (QChar::isLowSurrogate(c)
                || (QChar::isHighSurrogate(c) && !(m_i + 1 < m_n && QChar::isLowSurrogate(peek(1)))))
                return fail(QStringLiteral("lone surrogate in string"));
            const qsizetype units = QChar::isHighSurrogate(c) ? 2 : 1;
            *out += m_t.mid(m_i, units);
            m_i += units;
        }
    }

    bool numberLiteral(Literal *lit)
    {
        const qsizetype begin = m_i;
        if (peek() == u'-')
            ++m_i;
        if (!isDigit(peek()))
            return fail(QStringLiteral("expected a number"));
        if (peek() == u'0') {
            ++m_i;
            if (isDigit(peek()))
                return fail(QStringLiteral("leading zeros are not allowed"));
        } else {
            while (isDigit(peek()))
                ++m_i;
        }
        bool whole = true;
        if (peek() == u'.') {
            ++m_i;
            if (!isDigit(peek()))
                return fail(QStringLiteral("expected a digit after \".\""));
            while (isDigit(peek()))
                ++m_i;
            whole = false;
        }
        if (peek() == u'e' || peek() == u'E') {
            ++m_i;
            if (peek() == u'+' || peek() == u'-')
                ++m_i;
            if (!isDigit(peek()))
                return fail(QStringLiteral("expected a digit in the exponent"));
            while (isDigit(peek()))
                ++m_i;
            whole = false;
        }
        const QString text = m_t.mid(begin, m_i - begin);
        bool ok = false;
        // Text without fraction or exponent is kept as an exact integer if it fits in 64 bits.
        // 9223372036854775808 is one too large and falls through to Real, as do "1.0" and "1e2",
        // whatever their value.
        if (whole) {
            lit->integer = text.toLongLong(&ok);
            if (ok) {
                lit->kind = Literal::Kind::Integer;
                return true;
            }
        }
        lit->kind = Literal::Kind::Real;
        lit->real = text.toDouble(&ok);
        return true;
    }

    // A query's meaning depends on the parameter: it supplies a value only if singular, a node
    // list always, and a logical value by being tested for nodes. So length(@.*) is refused while
    // count(@.*) is accepted.
    bool checkArg(const FunctionArg &arg, Type type)
    {
        bool ok = false;
        switch (type) {
        case Type::Value:
            ok = arg.kind == FunctionArg::Kind::Literal
                || (arg.kind == FunctionArg::Kind::Query && arg.query->isSingular())
                || (arg.kind == FunctionArg::Kind::Function && resultType(*arg.function) == Type::Value);
            break;
        case Type::Nodes: ok = arg.kind == FunctionArg::Kind::Query; break;
        case Type::Logical:
            ok = arg.kind == FunctionArg::Kind::Logical || arg.kind == FunctionArg::Kind::Query
                || (arg.kind == FunctionArg::Kind::Function && resultType(*arg.function) != Type::Value);
            break;
        }
        return ok || fail(QStringLiteral("function argument of the wrong type"));
    }

    // Expects the cursor on the "(" after the name. The name is looked up before any argument is
    // read, so an unknown function is reported even if its arguments are malformed.
    std::shared_ptr<FunctionExpr> function(const QString &name, int depth)
    {
        auto f = std::make_shared<FunctionExpr>();
        std::vector<Type> params;
        if (name == QLatin1String("length")) {
            f->name = FunctionExpr::Name::Length;
            params = {Type::Value};
        } else if (name == QLatin1String("count")) {
            f->name = FunctionExpr::Name::Count;
            params = {Type::Nodes};
        } else if (name == QLatin1String("match")) {
            f->name = FunctionExpr::Name::Match;
            params = {Type::Value, Type::Value};
        } else if (name == QLatin1String("search")) {
            f->name = FunctionExpr::Name::Search;
            params = {Type::Value, Type::Value};
        } else if (name == QLatin1String("value")) {
            f->name = FunctionExpr::Name::Value;
            params = {Type::Nodes};
        } else {
            fail(QStringLiteral("unknown function \"%1\"").arg(name));
            return nullptr;
        }
        ++m_i; // '('
        skipBlanks();
        if (peek() != u')') {
            for (;;) {
                Operand o;
                // Calls orExpr rather than logical, which would turn a query into a test and
                // refuse a literal before the parameter type is known. A parenthesised argument
                // does come back logical, so count((@.*)) fails in checkArg.
                if (!orExpr(depth + 1, &o))
                    return nullptr;
                FunctionArg arg;
                if (o.expr) {
                    arg.kind = FunctionArg::Kind::Logical;
                    arg.logical = o.expr;
                } else if (o.bare.kind == Comparable::Kind::Literal) {
                    arg.kind = FunctionArg::Kind::Literal;
                    arg.literal = o.bare.literal;
                } else if (o.bare.kind == Comparable::Kind::Query) {
                    arg.kind = FunctionArg::Kind::Query;
                    arg.query = o.bare.query;
                } else {
                    arg.kind = FunctionArg::Kind::Function;
                    arg.function = o.bare.function;
                }
                f->args.push_back(std::move(arg));
                skipBlanks();
                if (peek() != u',')
                    break;
                ++m_i;
                skipBlanks();
            }
        }
        if (peek() != u')') {
            fail(QStringLiteral("expected \")\""));
            return nullptr;
        }
        ++m_i;
        // Must come before the loop below, which indexes args by the number of parameters.
        if (f->args.size() != params.size()) {
            fail(QStringLiteral("%1 takes %2 argument(s)").arg(name).arg(params.size()));
            return nullptr;
        }
        for (size_t k = 0; k < params.size(); ++k) {
            if (!checkArg(f->args[k], params[k]))
                return nullptr;
        }
        return f;
    }

    // A literal, a query or a function call.
    bool primary(Comparable *out, int depth)
    {
        const char16_t c = peek();
        if (c == u'$' || c == u'@') {
            out->kind = Comparable::Kind::Query;
            out->query = query(depth + 1);
            return out->query != nullptr;
        }
        out->kind = Comparable::Kind::Literal;
        if (c == u'\'' || c == u'"') {
            out->literal.kind = Literal::Kind::String;
            return stringLiteral(&out->literal.string);
        }
        if (c == u'-' || isDigit(c))
            return numberLiteral(&out->literal);
        // Function names and the words true, false and null all start with a lowercase letter. The
        // "(" must follow a function name directly: "count (@.*)" is an unknown name.
        if (c >= u'a' && c <= u'z') {
            const qsizetype begin = m_i;
            while ((peek() >= u'a' && peek() <= u'z') || isDigit(peek()) || peek() == u'_')
                ++m_i;
            const QString name = m_t.mid(begin, m_i - begin);
            if (peek() == u'(') {
                out->kind = Comparable::Kind::Function;
                out->function = function(name, depth + 1);
                return out->function != nullptr;
            }
            if (name == QLatin1String("true"))
                out->literal.kind = Literal::Kind::True;
            else if (name == QLatin1String("false"))
                out->literal.kind = Literal::Kind::False;
            else if (name == QLatin1String("null"))
                out->literal.kind = Literal::Kind::Null;
            else {
                // Goes back so that the error points at the start of the name, not its end.
                m_i = begin;
                return fail(QStringLiteral("unknown name \"%1\"").arg(name));
            }
            return true;
        }
        return fail(QStringLiteral("expected an expression"));
    }

    // Both sides of a comparison must yield at most one value, so "@.* == 1" and "match(@.a, 'x')
    // == true" are refused.
    bool comparisonOperand(const Comparable &c)
    {
        if (c.kind == Comparable::Kind::Query && !c.query->isSingular())
            return fail(QStringLiteral("only a singular query can be compared"));
        if (c.kind == Comparable::Kind::Function && resultType(*c.function) != Type::Value)
            return fail(QStringLiteral("function result cannot be compared"));
        return true;
    }

    // Fixes the role of an undecided operand as a test. A query becomes an existence test, so
    // "?@.a" asks whether there is a member a, not whether its value is true. Literals and calls
    // with a Value result have no truth of their own and fail.
    std::shared_ptr<LogicalExpr> toLogical(const Operand &o)
    {
        if (o.expr)
            return o.expr;
        auto e = std::make_shared<LogicalExpr>();
        switch (o.bare.kind) {
        case Comparable::Kind::Query:
            e->kind = LogicalExpr::Kind::QueryTest;
            e->query = o.bare.query;
            return e;
        case Comparable::Kind::Function:
            if (resultType(*o.bare.function) == Type::Value) {
                fail(QStringLiteral("function result is not a logical value"));
                return nullptr;
            }
            e->kind = LogicalExpr::Kind::FunctionTest;
            e->function = o.bare.function;
            return e;
        case Comparable::Kind::Literal: break;
        }
        fail(QStringLiteral("a literal must be compared"));
        return nullptr;
    }

    // Tries the two-character operators first, since "<=" would otherwise be read as "<" with a
    // stray "=". When there is no operator it returns false without recording an error, and the
    // cursor stays put; basic then keeps the operand bare.
    bool comparisonOp(CompareOp *op)
    {
        const char16_t a = peek();
        const char16_t b = peek(1);
        if (a == u'=' && b == u'=')
            *op = CompareOp::Equal;
        else if (a == u'!' && b == u'=')
            *op = CompareOp::NotEqual;
        else if (a == u'<' && b == u'=')
            *op = CompareOp::LessEqual;
        else if (a == u'>' && b == u'=')
            *op = CompareOp::GreaterEqual;
        else if (a == u'<' || a == u'>') {
            *op = a == u'<' ? CompareOp::Less : CompareOp::Greater;
            ++m_i;
            return true;
        } else
            return false;
        m_i += 2;
        return true;
    }

    // Reads a negation, a parenthesis, a comparison or a lone operand. Comparisons do not chain:
    // after "@.a == 1" a further "==" is left unread, and the caller fails on it.
    bool basic(int depth, Operand *out)
    {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("expression nested too deeply"));
        if (peek() == u'!') {
            ++m_i;
            skipBlanks();
            Operand inner;
            if (peek() == u'(') {
                if (!paren(depth + 1, &inner))
                    return false;
            } else {
                // "!" binds to a single operand, so "!@.a == 1" is an error and has to be written
                // "!(@.a == 1)". A second "!" directly after the first is refused too.
                if (peek() != u'$' && peek() != u'@' && !(peek() >= u'a' && peek() <= u'z'))
                    return fail(QStringLiteral("\"!\" applies to a query, a function or a parenthesis"));
                if (!primary(&inner.bare, depth + 1))
                    return false;
                if (inner.bare.kind == Comparable::Kind::Literal)
                    return fail(QStringLiteral("\"!\" cannot apply to a literal"));
            }
            auto e = std::make_shared<LogicalExpr>();
            e->kind = LogicalExpr::Kind::Not;
            auto operand = toLogical(inner);
            if (!operand)
                return false;
            e->operands.push_back(operand);
            out->expr = e;
            return true;
        }
        if (peek() == u'(')
            return paren(depth + 1, out);
        Comparable left;
        if (!primary(&left, depth))
            return false;
        const qsizetype save = m_i;
        skipBlanks();
        CompareOp op;
        if (!comparisonOp(&op)) {
            m_i = save;
            out->bare = left;
            return true;
        }
        skipBlanks();
        Comparable right;
        // Operand types are checked only once both sides have been read, so a syntax error on the
        // right is reported before a type error on the left.
        if (!primary(&right, depth) || !comparisonOperand(left) || !comparisonOperand(right))
            return false;
        auto e = std::make_shared<LogicalExpr>();
        e->kind = LogicalExpr::Kind::Comparison;
        e->left = left;
        e->right = right;
        e->op = op;
        out->expr = e;
        return true;
    }

    // The result is logical even for a single query: "(@.a)" is an existence test and "(1)" an
    // error.
    bool paren(int depth, Operand *out)
    {
        ++m_i; // '('
        skipBlanks();
        out->expr = logical(depth);
        if (!out->expr)
            return false;
        skipBlanks();
        if (peek() != u')')
            return fail(QStringLiteral("expected \")\""));
        ++m_i;
        return true;
    }

    // Operands joined by "&&" (and = true) or by "||", each operand parsed by `next`.
    template <typename Next>
    bool chain(const QString &joiner, LogicalExpr::Kind kind, Operand *out, Next next)
    {
        Operand first;
        if (!next(&first))
            return false;
        qsizetype save = m_i;
        skipBlanks();
        // Without a joiner the sole operand passes through unchanged, still bare if it was. This
        // is how a literal or node list reaches function through both levels of chain.
        if (!m_t.mid(m_i, 2).startsWith(joiner)) {
            m_i = save;
            *out = first;
            return true;
        }
        auto e = std::make_shared<LogicalExpr>();
        e->kind = kind;
        auto firstExpr = toLogical(first);
        if (!firstExpr)
            return false;
        e->operands.push_back(firstExpr);
        // Operands collect in one flat node: "a && b && c" makes a single And of three, so a long
        // chain adds no nesting and does not count towards kMaxDepth.
        while (m_t.mid(m_i, 2) == joiner) {
            m_i += 2;
            skipBlanks();
            Operand o;
            if (!next(&o))
                return false;
            auto expr = toLogical(o);
            if (!expr)
                return false;
            e->operands.push_back(expr);
            save = m_i;
            skipBlanks();
        }
        // Leaves the cursor right after the last operand; the blanks skipped in search of another
        // joiner are for the caller to skip again.
        m_i = save;
        out->expr = e;
        return true;
    }

    bool andExpr(int depth, Operand *out)
    {
        return chain(QStringLiteral("&&"), LogicalExpr::Kind::And, out, [&](Operand *o) { return basic(depth, o); });
    }

    // Its operands are whole "&&" chains, which makes "&&" bind tighter: "a || b && c" becomes Or
    // of a and And of b and c.
    bool orExpr(int depth, Operand *out)
    {
        return chain(QStringLiteral("||"), LogicalExpr::Kind::Or, out, [&](Operand *o) { return andExpr(depth, o); });
    }

    // For places that need a truth value, a filter or the inside of a parenthesis; a bare operand
    // has to become a test here or fail.
    std::shared_ptr<LogicalExpr> logical(int depth)
    {
        Operand o;
        if (!orExpr(depth, &o))
            return nullptr;
        return toLogical(o);
    }

    // A reference, not a copy: the text must outlive the parser.
    const QString &m_t;
    const qsizetype m_n;
    // Counts UTF-16 code units from 0, as do the positions in error messages.
    qsizetype m_i = 0;
    QString m_error;
    qsizetype m_errorPos = 0;
};

} // namespace

// Makes a new Parser for each call and leaves *error untouched on success, so the returned pointer
// tells whether parsing worked.
std::shared_ptr<const jsonpath::Query> JsonPathParser::parse(const QString &text, QString *error)
{
    return Parser(text).run(error);
}

} // namespace qv
