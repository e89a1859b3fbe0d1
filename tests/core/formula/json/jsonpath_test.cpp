#include "core/formula/json/json_decode.h"
#include "core/formula/json/json_encode.h"
#include "core/formula/json/jsonpath.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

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
        if (member(test, "invalid_selector")) {
            EXPECT_EQ(path, nullptr);
            continue;
        }
        ASSERT_NE(path, nullptr) << error.toStdString();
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
