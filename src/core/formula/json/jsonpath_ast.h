#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The parsed form of a JSONPath query. Built only by JsonPathParser, which has checked it for
// well-formedness and for the types of its function expressions, so evaluation never meets an
// ill-typed tree.
namespace qv::jsonpath {

struct LogicalExpr;
struct FunctionExpr;
struct Query;

struct Literal {
    enum class Kind { String, Integer, Real, True, False, Null };
    Kind kind = Kind::Null;
    QString string;
    qint64 integer = 0;
    double real = 0;
};

struct Selector {
    enum class Kind { Name, Wildcard, Index, Slice, Filter };
    Kind kind = Kind::Wildcard;
    QString name;                        // Name
    qint64 index = 0;                    // Index
    std::optional<qint64> start;         // Slice
    std::optional<qint64> end;           // Slice
    qint64 step = 1;                     // Slice
    std::shared_ptr<LogicalExpr> filter; // Filter
};

struct Segment {
    bool descendant = false;
    std::vector<Selector> selectors;
};

struct Query {
    bool relative = false; // "@" rather than "$"
    std::vector<Segment> segments;

    // At most one node whatever the document: child segments of one name or index each.
    bool isSingular() const;
};

// The declared types of function parameters and results.
enum class Type { Value, Logical, Nodes };

struct FunctionArg {
    enum class Kind { Literal, Query, Logical, Function };
    Kind kind = Kind::Literal;
    Literal literal;
    std::shared_ptr<Query> query;
    std::shared_ptr<LogicalExpr> logical;
    std::shared_ptr<FunctionExpr> function;
};

struct FunctionExpr {
    enum class Name { Length, Count, Match, Search, Value };
    Name name = Name::Length;
    std::vector<FunctionArg> args;
};

struct Comparable {
    enum class Kind { Literal, Query, Function };
    Kind kind = Kind::Literal;
    Literal literal;
    std::shared_ptr<Query> query;           // singular
    std::shared_ptr<FunctionExpr> function; // of value type
};

enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct LogicalExpr {
    enum class Kind { Or, And, Not, Comparison, QueryTest, FunctionTest };
    Kind kind = Kind::QueryTest;
    std::vector<std::shared_ptr<LogicalExpr>> operands; // Or, And; Not has one
    Comparable left;                                    // Comparison
    Comparable right;                                   // Comparison
    CompareOp op = CompareOp::Equal;
    std::shared_ptr<Query> query;           // QueryTest
    std::shared_ptr<FunctionExpr> function; // FunctionTest, of logical or nodes type
};

} // namespace qv::jsonpath
