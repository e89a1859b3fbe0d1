/*
 * Checks the text side of the webhook source without any network: stripping markup from an answer,
 * writing a JSON value as cell text, and running a JSONPath query over raw answer text. The first
 * two tests walk tables of input and expected output and print the input on a mismatch, which
 * names the bad row. The last one goes through decoding, selection and joining in one call, and
 * covers the ways that call can fail.
 */
#include "runtime/sources/webhook_executor.h"

#include "core/formula/json/json_decode.h"
#include "runtime/sources/webhook_json_path.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(StripHtml, RemovesTagsScriptsAndStylesAndKeepsTheRest)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    // In the first row the script holds both "<" and ">" and the style holds ">", so removing tags
    // alone would leak code into the text. In "a < b > c" the spaces on either side of the removed
    // "< b >" both stay, hence two spaces in the result. Entities and whitespace pass through
    // unchanged.
    const Case cases[] = {
        {"<p>Hello <b>world</b></p><script>if (a > b) { x = '<'; }</script><style>p > b {color: red}</style>!",
         "Hello world!"},
        {"a < b and more", "a "}, // a lone "<" hides everything up to the next ">"
        {"a < b > c", "a  c"},
        {"1 > 0 stays", "1  0 stays"},               // a lone ">" is dropped, the text around it kept
        {"<SCRIPT>code</SCRIPT>after", "codeafter"}, // case-sensitive: capitals are plain tags
        {"<scripts>hidden</script>shown", "shown"},  // a name that begins with "script" starts a script
        {"<styles>x</style>y", "y"},
        {"<style>a</style>", ""},
        {"&amp; &lt;kept&gt;\n\t  spaces ", "&amp; &lt;kept&gt;\n\t  spaces "},
        {"<script>never closed", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stripHtml(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(JsonPathMatchText, WritesEachJsonKindAsACellShowsIt)
{
    struct Case {
        const char *json;
        const char *expected;
    };
    // A number written with a fraction or exponent keeps a decimal part, so "1e2" becomes "100.0"
    // while "42" stays whole. Strings lose their quotes inside objects and arrays too.
    const Case cases[] = {
        {R"("plain text")", "plain text"},
        {"42", "42"},
        {"-7", "-7"},
        {"1.0", "1.0"},
        {"2.5", "2.5"},
        {"1e2", "100.0"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {R"({"k":"v","n":{"deep":[1,"x"]}})", "{k: v, n: {deep: [1, x]}}"},
        {R"([1,"b",null,[]])", "[1, b, null, []]"},
        {"{}", "{}"},
    };
    for (const Case &c : cases) {
        const JsonDecodeResult decoded = decodeJson(QString::fromUtf8(c.json));
        ASSERT_TRUE(decoded.ok) << c.json;
        EXPECT_EQ(jsonPathMatchText(decoded.value), QString::fromUtf8(c.expected)) << c.json;
    }
}

TEST(JsonPathSelection, JoinsMatchesWithCommasOrSaysWhyItCannot)
{
    // The third object has no "id" and adds nothing, not even an empty piece, so the text is "1,2"
    // without a trailing comma.
    const JsonPathSelection ids =
        selectJsonPathText(QStringLiteral(R"([{"id":1},{"id":2},{"x":3}])"), QStringLiteral("$[*].id"));
    EXPECT_TRUE(ids.ok);
    EXPECT_EQ(ids.text, QStringLiteral("1,2"));

    // A valid query that matches nothing is a success with empty text, which keeps it distinct
    // from the failures below.
    const JsonPathSelection none = selectJsonPathText(QStringLiteral("[]"), QStringLiteral("$[*].id"));
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.text, QString());

    for (const auto &[answer, query] :
         {std::pair{"not json", "$"}, std::pair{"", "$"}, std::pair{"[]", "$["}, std::pair{"[]", ""}}) {
        const JsonPathSelection failed = selectJsonPathText(QString::fromUtf8(answer), QString::fromUtf8(query));
        EXPECT_FALSE(failed.ok) << answer << " " << query;
        EXPECT_FALSE(failed.failure.isEmpty());
    }

    // An answer whose selection passes the node limit fails and says so, instead of selecting nothing.
    const QString row = QStringLiteral("[") + QStringLiteral("0,").repeated(999) + QStringLiteral("0]");
    // Each row holds 999 + 1 = 1000 zeros, and 1001 rows make 1,001,000 nodes for "$[*][*]" to
    // select.
    const QString big = QStringLiteral("[") + QStringList(1001, row).join(QLatin1Char(',')) + QStringLiteral("]");
    const JsonPathSelection capped = selectJsonPathText(big, QStringLiteral("$[*][*]"));
    EXPECT_FALSE(capped.ok);
    EXPECT_TRUE(capped.failure.startsWith(QStringLiteral("JSONPath selection failed: ")))
        << capped.failure.toStdString();
}

} // namespace
} // namespace qv
