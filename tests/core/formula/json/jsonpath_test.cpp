/*
 * Runs the JSONPath parser and evaluator against a compliance suite read from disk, then against
 * input built to exhaust them. The suite is itself decoded by decodeJson, so a decoder fault can
 * surface here as a failed path case. The remaining tests expect extreme nesting and exploding
 * selections to end in a reported failure instead of a crash or an endless run.
 */
#include "core/formula/json/json_decode.h"
#include "core/formula/json/json_encode.h"
#include "core/formula/json/jsonpath.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

// Returns a pointer into the object's own entries, so the object must outlive its use. Null means
// that the key is absent or the value is not a map; a key whose value is JSON null still gives a
// pointer, which lets callers test for presence.
const FormulaValue *member(const FormulaValue &object, const char *key)
{
    if (!object.isMap())
        return nullptr;
    for (const auto &[k, v] : object.asMap()) {
        if (k == QLatin1String(key))
            return &v;
    }
    return nullptr;
}

// The JSONPath compliance suite as one table: a case with an invalid selector must be refused;
// any other must select exactly its result, or any one of its permitted results.
TEST(JsonPathCompliance, PassesTheWholeSuite)
{
    QFile file(QStringLiteral(QV_CONFORMANCE_DIR "/jsonpath/cts.json"));
    // Without the suite file the test is skipped, so a run without failures does not by itself
    // show compliance.
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "JSONPath compliance suite not found at " << file.fileName().toStdString();
    const JsonDecodeResult suite = decodeJson(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(suite.ok) << suite.error.toStdString();
    const FormulaValue *tests = member(suite.value, "tests");
    ASSERT_TRUE(tests && tests->isList());

    for (const FormulaValue &test : tests->asList()) {
        const QString name = member(test, "name")->asText();
        const QString selector = member(test, "selector")->asText();
        SCOPED_TRACE((name + QStringLiteral(": ") + selector).toStdString());
        QString error;
        const auto path = JsonPath::parse(selector, &error);
        // The mere presence of the key marks the selector as one to refuse; its value is not read.
        if (member(test, "invalid_selector")) {
            EXPECT_EQ(path, nullptr);
            continue;
        }
        ASSERT_NE(path, nullptr) << error.toStdString();
        // The selected nodes are wrapped into one list value because "result" is a list of nodes
        // too. "results" holds several such lists, and matching one of them is enough.
        const FormulaValue got = FormulaValue::list(path->select(*member(test, "document")));
        FormulaList accepted;
        if (const FormulaValue *result = member(test, "result"))
            accepted.push_back(*result);
        else
            accepted = member(test, "results")->asList();
        EXPECT_TRUE(std::any_of(accepted.begin(), accepted.end(),
                                [&](const FormulaValue &r) { return jsonValuesEqual(got, r); }))
            << "selected " << encodeJson(got).toStdString();
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Both queries are left unclosed and so are invalid at any depth. What matters is that parse
// returns null at all, where unbounded recursion would overflow the stack.
TEST(JsonPath, DeepNestingIsRefusedNotACrash)
{
    QString error;
    const QString parens = QStringLiteral("$[?") + QString(100000, QLatin1Char('(')) + QStringLiteral("@");
    EXPECT_EQ(JsonPath::parse(parens, &error), nullptr);
    QString filters = QStringLiteral("$");
    for (int i = 0; i < 50000; ++i)
        filters += QStringLiteral("[?@");
    EXPECT_EQ(JsonPath::parse(filters, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Wraps the value so far as the first item of a new list: nestedLists(2) is [[1, 0], 1]. The
// deeper part is thus reached through index 0 at every level.
FormulaValue nestedLists(int depth)
{
    FormulaValue v = FormulaValue::integer(1);
    for (int i = 0; i < depth; ++i)
        v = FormulaValue::list({v, FormulaValue::integer(i)});
    return v;
}

TEST(JsonPath, SelectionsPastTheirLimitsFailInsteadOfRunningAway)
{
    // Each ".." multiplies the nodes by the depth: four of them over 150 levels would be billions.
    const auto runaway = JsonPath::parse(QStringLiteral("$..*..*..*..*"), nullptr);
    ASSERT_TRUE(runaway);
    const JsonPathResult exploded = runaway->evaluate(nestedLists(150));
    EXPECT_FALSE(exploded.ok);
    // A failed evaluation must not hand out the nodes gathered before the limit was met.
    EXPECT_TRUE(exploded.values.empty());
    EXPECT_TRUE(exploded.error.contains(QStringLiteral("more than"))) << exploded.error.toStdString();

    // A wide document within the limits selects all of it; one deeper than JSON decodes is refused.
    std::vector<FormulaValue> items(100'000, FormulaValue::integer(7));
    const JsonPathResult wide = JsonPath::parse(QStringLiteral("$[*]"), nullptr)->evaluate(FormulaValue::list(items));
    ASSERT_TRUE(wide.ok) << wide.error.toStdString();
    EXPECT_EQ(wide.values.size(), items.size());
    // This query picks one node per level, so its result stays small and the depth limit alone
    // decides the outcome. Exactly kJsonMaxDepth levels pass and one more fails.
    const auto descendants = JsonPath::parse(QStringLiteral("$..[0]"), nullptr);
    EXPECT_TRUE(descendants->evaluate(nestedLists(kJsonMaxDepth)).ok);
    const JsonPathResult deep = descendants->evaluate(nestedLists(kJsonMaxDepth + 1));
    EXPECT_FALSE(deep.ok);
    EXPECT_TRUE(deep.error.contains(QStringLiteral("nested deeper"))) << deep.error.toStdString();
    // select() has no error to return: a refused document looks the same as one without matches,
    // and only evaluate() tells them apart.
    EXPECT_TRUE(descendants->select(nestedLists(5000)).empty());
}

} // namespace
} // namespace qv
