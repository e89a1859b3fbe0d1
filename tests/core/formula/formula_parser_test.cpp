/*
 * Exercises the formula parser on the trees it builds, the errors it reports and the limits it
 * keeps. Tree checks go through shape(), which flattens a parsed tree into a string so that a
 * table can hold source and expected structure side by side. Error checks compare message, start
 * and end on the parse result. The later tests add a reference map, push nesting past the limit
 * and evaluate very long operator chains through the shared fixture.
 */
#include "support/formula_test_support.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A compact picture of a tree: calls as NAME(args), operators in parentheses, literals as written.
QString shape(const FormulaNode *n)
{
    // A refused formula can have no root at all, so null prints as a marker instead of being
    // dereferenced.
    if (!n)
        return QStringLiteral("<none>");
    switch (n->nodeKind()) {
    case FormulaNode::NodeKind::name: return static_cast<const NameNode *>(n)->name;
    case FormulaNode::NodeKind::textLiteral: return '"' + static_cast<const TextLiteralNode *>(n)->text + '"';
    // Blanks held in the literal's text are dropped, so the expected strings do not depend on
    // spacing in the source.
    case FormulaNode::NodeKind::numberLiteral: return static_cast<const NumberLiteralNode *>(n)->text.trimmed();
    case FormulaNode::NodeKind::booleanLiteral: return static_cast<const BooleanLiteralNode *>(n)->text;
    case FormulaNode::NodeKind::integerLiteral: return static_cast<const IntegerLiteralNode *>(n)->text;
    case FormulaNode::NodeKind::binary: {
        const auto *b = static_cast<const BinaryOperationNode *>(n);
        // Whatever is not plus, minus or asterisk prints as a slash, so another binary operator
        // would need its own branch here to be told apart from division.
        const char *op = b->op == TokenType::plus ? "+"
            : b->op == TokenType::minus           ? "-"
            : b->op == TokenType::asterisk        ? "*"
                                                  : "/";
        return '(' + shape(b->left.get()) + ' ' + op + ' ' + shape(b->right.get()) + ')';
    }
    case FormulaNode::NodeKind::prefix: {
        const auto *p = static_cast<const PrefixOperationNode *>(n);
        // No parentheses are added, which makes binding visible: "(-2 * 3)" means the minus took
        // the 2 alone, while a minus over the product would print "-(2 * 3)".
        return QString(p->op == TokenType::minus ? "-" : "+") + shape(p->operand.get());
    }
    case FormulaNode::NodeKind::call: {
        const auto *c = static_cast<const FunctionCallNode *>(n);
        QStringList args;
        for (const auto &a : c->arguments)
            args << shape(a.get());
        // The callee is a node of its own and is printed by the same recursion. Grouping leaves no
        // node behind, so "(SUM)(1)" prints as SUM(1).
        return shape(c->callee.get()) + '(' + args.join(',') + ')';
    }
    }
    // Each case above returns, so the empty string appears only for a node kind the switch does
    // not list.
    return {};
}

} // namespace

// Grouping decides the value: ((1 - 2) - 3) is -4, whereas (1 - (2 - 3)) would be 2. Inputs with
// leftover tokens, such as "1 = 2", still expect a root holding the part before the leftover;
// their errors are checked in the next test.
TEST(FormulaParserTest, PrecedenceAndAssociativity)
{
    struct Case {
        const char *expr;
        const char *shape;
    } cases[] = {
        {"1 + 2 * 3", "(1 + (2 * 3))"},
        {"1 - 2 - 3", "((1 - 2) - 3)"},
        {"8 / 2 / 2", "((8 / 2) / 2)"},
        {"-2 * 3", "(-2 * 3)"},
        {"2 * -3", "(2 * -3)"},
        {"-SUM(1)", "-SUM(1)"},
        {"--1", "--1"},
        {"(1 + 2) * 3", "((1 + 2) * 3)"},
        {"(SUM)(1)", "SUM(1)"},
        {"1e5", "1"},
        {"1 + 2 )", "(1 + 2)"},
        {"1 = 2", "1"},
        {"IF(TRUE, \"a\", 2)", "IF(TRUE,\"a\",2)"},
    };
    for (const Case &c : cases) {
        const ParsedFormula p = parseFormula(QString::fromUtf8(c.expr));
        EXPECT_EQ(shape(p.root.get()), QString::fromUtf8(c.shape)) << c.expr;
    }
    const ParsedFormula grouped = parseFormula(QStringLiteral("(1 + 2) * 3"));
    const auto *mul = static_cast<const BinaryOperationNode *>(grouped.root.get());
    // A grouped node takes in its parentheses: the opening one is at 0 and the closing one at 6,
    // while the bare sum would run from 1 to 5.
    EXPECT_EQ(mul->left->start, 0);
    EXPECT_EQ(mul->left->end, 6);
}

// The error the editor shows: the stored root error, the thrown error, or the first leftover token.
TEST(FormulaParserTest, ErrorRanges)
{
    // Offsets count from 0 and end is the last character covered, so "LEN(1, 2)" runs from 0 to 8.
    // The -1 pair is a real expectation for the empty formula, but is not compared in rows without
    // a message.
    struct Case {
        const char *expr;
        int start;
        int end;
        const char *message; // nullptr: no error
    } cases[] = {
        {"", -1, -1, "invalid expression"},
        {"   ", 2, 2, "invalid expression"},
        {"SUM", 0, 2, "Expected function SUM() to be called"},
        {"FOO", 0, 2, "unknown function FOO"},
        {"sum(1)", 0, 2, "unknown function sum"},
        {"SUM()", 0, 4, "wrong number of arguments to SUM, expected 1 arguments but got 0 arguments"},
        {"LEN(1, 2)", 0, 8, "wrong number of arguments to LEN, expected 1 arguments but got 2 arguments"},
        {"RAND(1)", 0, 6, "wrong number of arguments to RAND, expected 0 arguments but got 1 arguments"},
        {"SUM(1, FOO)", 7, 9, "unknown function FOO"},
        {"SUM(FOO, 1)", 4, 6, "unknown function FOO"},
        {"SUM(FOO, BAR)", 9, 11, "unknown function BAR"},
        {"FOO(BAR)", 0, 2, "unknown function FOO"},
        {"SUM(1", 5, 5, "missing )"},
        {"(1", 2, 2, "missing )"},
        {"SUM(1,)", 6, 6, "invalid expression"},
        {"1 + )", 4, 4, "invalid expression"},
        {"1 2", 0, 2, "invalid expression"},
        {"=1", 0, 0, "invalid expression"},
        {"1 +", 2, 2, "invalid expression"},
        {"1(2)", 0, 0, "invalid function"},
        {"SUM(1)(2)", 0, 5, "invalid function"},
        // A prefix operator keeps its operand's error.
        {"-", 0, 0, "invalid expression"},
        {"-FOO", 1, 3, "unknown function FOO"},
        // Tokens after a complete expression are an error at the first of them.
        {"1 + 2 )", 6, 6, "invalid expression"},
        {"1 = 2", 2, 2, "invalid expression"},
        {"COLUMN(\"x\") > 5", 12, 12, "invalid expression"},
        {"COLUMN(x) > 5", 7, 7, "unknown function x"},
        {"SUM(1, 2) + LEN(\"a\")", -1, -1, nullptr},
        {"JOIN(\"-\", \"a\")", -1, -1, nullptr},
        {"DATE(2022, 1, 1, 0, 0, 0)", -1, -1, nullptr},
    };
    // One error is expected even where several parts fail. In "SUM(FOO, BAR)" it is the later
    // argument's, at 9 to 11, while in "FOO(BAR)" the unknown callee wins over its argument.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        const ParsedFormula p = parseFormula(QString::fromUtf8(c.expr));
        if (!c.message) {
            // The message is streamed only when the check fails, which is when there is an error
            // to read.
            EXPECT_FALSE(p.error.has_value()) << p.error->message.toStdString();
            continue;
        }
        ASSERT_TRUE(p.error.has_value());
        EXPECT_EQ(p.error->message, QString::fromUtf8(c.message));
        EXPECT_EQ(p.error->start, c.start);
        EXPECT_EQ(p.error->end, c.end);
    }
    // "(1": the number node keeps its own offsets and takes the group's error.
    const ParsedFormula open = parseFormula(QStringLiteral("(1"));
    // Both ends are the digit's own place, although the table expects the missing bracket at 2,
    // the end of the input.
    EXPECT_EQ(open.root->start, 1);
    EXPECT_EQ(open.root->end, 1);
}

TEST(FormulaParserTest, ReferenceCharacters)
{
    const QChar known(0x16A0), variable(0x16A1), unknown(0x16A2);
    // The key is the character's code and the flag picks the call it becomes: false gives COLUMN,
    // true gives VAR. The third character is left out to make the lookup fail.
    const ReferenceMap refs{{known.unicode(), {QStringLiteral("c1"), false}},
                            {variable.unicode(), {QStringLiteral("v1"), true}}};
    const ParsedFormula column = parseFormula(QString(known), &refs);
    EXPECT_FALSE(column.error);
    EXPECT_EQ(shape(column.root.get()), QStringLiteral("COLUMN(\"c1\")"));
    // The generated call keeps the range of the single character it replaced, not the length of
    // COLUMN("c1").
    EXPECT_EQ(column.root->start, 0);
    EXPECT_EQ(column.root->end, 0);
    EXPECT_EQ(shape(parseFormula(QString(variable) + " + 1", &refs).root.get()), QStringLiteral("(VAR(\"v1\") + 1)"));
    const ParsedFormula missing = parseFormula(QString(unknown), &refs);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(*missing.error, (FormulaParseError{0, 0, QStringLiteral("unknown column/variable")}));
    // A failed lookup still leaves a root, but one without offsets; the position is carried by the
    // error alone.
    EXPECT_FALSE(missing.root->start.has_value());
    EXPECT_TRUE(parseFormula(QString(known)).error.has_value()); // no map: nothing is known
}

TEST(FormulaParserTest, NestingBeyondTheLimitIsRefusedWithoutATree)
{
    // nested(2) is LEN(LEN("x")). The innermost argument is valid, so depth is the only thing that
    // can go wrong.
    const auto nested = [](int depth) {
        return QStringLiteral("LEN(").repeated(depth) + QStringLiteral("\"x\"") + QStringLiteral(")").repeated(depth);
    };
    EXPECT_FALSE(parseFormula(nested(150)).error);
    for (const QString &expr :
         {nested(250), QStringLiteral("(").repeated(300) + "1" + QStringLiteral(")").repeated(300),
          QStringLiteral("-").repeated(100000) + "1", QStringLiteral("(1+").repeated(201) + "1" + QString(201, u')')}) {
        const ParsedFormula p = parseFormula(expr);
        ASSERT_TRUE(p.error);
        EXPECT_TRUE(p.error->message.contains(QStringLiteral("nested"))) << p.error->message.toStdString();
        // No partial tree is kept, and evaluating the refused formula has to give a failure rather
        // than reach for the missing root.
        EXPECT_FALSE(p.root);
        qv::test::FormulaFixture f;
        EXPECT_FALSE(p.evaluate(f.context()).ok());
    }
}

TEST(FormulaParserTest, FlatOperatorChainsOfAnyLengthAreNoNesting)
{
    // Half a million operators parse, evaluate left to right and are freed without deep recursion.
    const qv::test::FormulaFixture f;
    // Chains lean to the left, so each operator puts the tree one level deeper; a recursive walk
    // over this many levels could exhaust the stack.
    const int n = 500'000;
    const ParsedFormula sum = parseFormula(QStringLiteral("1+").repeated(n) + QStringLiteral("1"));
    ASSERT_FALSE(sum.error);
    EXPECT_EQ(f.shown(sum.evaluate(f.context())), QString::number(n + 1));
    // Chains still have to respect precedence: 2*3+4*5-6/3 is 6 + 20 - 2 = 24, and
    // 1+2*(3+4)-LEN("ab")*2 is 1 + 14 - 4 = 11.
    expectShown(
        f, {{"10-1-2-3", "4"}, {"2*3+4*5-6/3", "24"}, {"1+2*(3+4)-LEN(\"ab\")*2", "11"}, {"\"a\"+\"b\"+\"c\"", "abc"}});
    // The first failure along the chain is the result.
    const QString failing = QStringLiteral("1+").repeated(1000) + QStringLiteral("\"x\"+")
        + QStringLiteral("1+").repeated(1000) + QStringLiteral("1");
    const FormulaResult r = parseFormula(failing).evaluate(f.context());
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.failure().message.contains(QStringLiteral("cannot apply +"))) << r.failure().message.toStdString();
}
